/*
 * Shows modal message boxes and turns the button pressed into a DialogButton value. The small
 * helpers at the end fix caption, kind and buttons and all go through ShowCenteredDialog. That
 * function first asks an installed responder, which replaces the box entirely; otherwise it builds
 * a box that centres itself when shown, beeps and blocks until it is closed. The responder is the
 * only state shared between calls and is guarded by a mutex.
 */
#include "Dialogs.h"

#include "app/util/ScreenPlacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QWidget>

#include <mutex>

namespace korven::gui {
namespace {

std::mutex gResponderMutex;
DialogResponder gResponder;

// Edges are computed as left plus width because QRect::right() is one less than that. Without a
// primary screen a 1024 by 768 area at the origin is assumed.
TRect virtualScreen() {
    const QScreen* s = QGuiApplication::primaryScreen();
    const QRect r = s != nullptr ? s->virtualGeometry() : QRect(0, 0, 1024, 768);
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// A message box placed once its final size is known (the box settles its size as it is shown).
class CenteredMessageBox : public QMessageBox {
public:
    explicit CenteredMessageBox(QWidget* mainWindow) : QMessageBox(mainWindow), main_(mainWindow) {}

protected:
    void showEvent(QShowEvent* e) override {
        // The base class must run first, since width() and height() are read below and the box may
        // still change size in there.
        QMessageBox::showEvent(e);
        // With no main window to centre on, the box stays where it was put by default.
        if (main_ == nullptr) return;
        const QRect g = main_->frameGeometry();
        const TPoint p = CenteredDialogTopLeft({g.left(), g.top(), g.left() + g.width(), g.top() + g.height()},
                                               {width(), height()}, virtualScreen());
        move(p.X, p.Y);
    }

private:
    QWidget* main_;
};

}  // namespace

void SetDialogResponder(DialogResponder responder) {
    std::lock_guard l(gResponderMutex);
    gResponder = std::move(responder);
}

void Beep(DialogKind) { QApplication::beep(); }

int ShowCenteredDialog(QWidget* mainWindow, const QString& text, const QString& caption, DialogKind kind,
                       std::initializer_list<DialogButton> buttons) {
    DialogResponder responder;
    {
        std::lock_guard l(gResponderMutex);
        // The responder is copied under the lock and called after its release, so it may itself
        // open a dialog or call SetDialogResponder without deadlocking.
        responder = gResponder;
    }
    // The responder's number is returned as it is, without a beep, and an exception it throws
    // reaches the caller because the try block starts later.
    if (responder) return responder({caption, text, kind});
    try {
        CenteredMessageBox box(mainWindow);
        switch (kind) {
            case DialogKind::Warning: box.setIcon(QMessageBox::Warning); break;
            case DialogKind::Error: box.setIcon(QMessageBox::Critical); break;
            case DialogKind::Information: box.setIcon(QMessageBox::Information); break;
            case DialogKind::Confirmation: box.setIcon(QMessageBox::Question); break;
            case DialogKind::Custom: box.setIcon(QMessageBox::NoIcon); break;
        }
        box.setText(text);
        box.setWindowTitle(caption);
        QMessageBox::StandardButtons sb;
        for (DialogButton b : buttons) {
            switch (b) {
                case dbOK: sb |= QMessageBox::Ok; break;
                case dbCancel: sb |= QMessageBox::Cancel; break;
                case dbYes: sb |= QMessageBox::Yes; break;
                case dbNo: sb |= QMessageBox::No; break;
            }
        }
        box.setStandardButtons(sb);
        // The beep has to come before exec(), which returns only once the box is closed.
        Beep(kind);
        switch (box.exec()) {
            case QMessageBox::Ok: return dbOK;
            case QMessageBox::Cancel: return dbCancel;
            case QMessageBox::Yes: return dbYes;
            case QMessageBox::No: return dbNo;
            // Any other result counts as Cancel, even for a box that has no Cancel button.
            default: return dbCancel;
        }
    } catch (...) {
        // 0 equals none of the DialogButton values, so a caller testing for dbYes or dbOK takes a
        // failure as no consent.
        return 0;
    }
}

void ShowInfo(QWidget* w, const QString& text) {
    ShowCenteredDialog(w, text, "INFORMATION", DialogKind::Information, {dbOK});
}
// Compare the result with dbYes: besides dbNo it can be dbCancel or 0.
int AskYesNo(QWidget* w, const QString& text) {
    return ShowCenteredDialog(w, text, "INFORMATION", DialogKind::Information, {dbYes, dbNo});
}
void ShowWarning(QWidget* w, const QString& text) {
    ShowCenteredDialog(w, text, "WARNING", DialogKind::Warning, {dbOK});
}
int ConfirmOkCancel(QWidget* w, const QString& text) {
    return ShowCenteredDialog(w, text, "WARNING", DialogKind::Warning, {dbOK, dbCancel});
}
void ShowError(QWidget* w, const QString& text) { ShowCenteredDialog(w, text, "ERROR", DialogKind::Error, {dbOK}); }

}  // namespace korven::gui
