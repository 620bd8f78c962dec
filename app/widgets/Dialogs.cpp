/*
 * Shows modal message boxes centred on the main window and returns the answer as a DialogButton
 * value. The short helpers fix caption, kind and buttons, then all go through ShowCenteredDialog.
 * That function first asks the installed responder, if there is one, and builds a real box only
 * without it. The responder is shared by the whole process and guarded by a mutex.
 */
#include "Dialogs.h"

#include "app/util/ScreenPlacement.h"

#include <QAbstractButton>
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

TRect virtualScreen() {
    const QScreen* s = QGuiApplication::primaryScreen();
    const QRect r = s != nullptr ? s->virtualGeometry() : QRect(0, 0, 1024, 768);
    // TRect takes exclusive right and bottom edges, while QRect::right() is one less: a screen
    // 1920 wide from 0 gives 1920 here, not 1919.
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// A message box placed once its final size is known (the box settles its size as it is shown).
class CenteredMessageBox : public QMessageBox {
public:
    explicit CenteredMessageBox(QWidget* mainWindow) : QMessageBox(mainWindow), main_(mainWindow) {}

protected:
    void showEvent(QShowEvent* e) override {
        // The base class runs first because it settles the size that the centring below reads.
        QMessageBox::showEvent(e);
        // Without a main window the box stays where Qt puts it.
        if (main_ == nullptr) return;
        const QRect g = main_->frameGeometry();
        const TPoint p = CenteredDialogTopLeft({g.left(), g.top(), g.left() + g.width(), g.top() + g.height()},
                                               {width(), height()}, virtualScreen());
        move(p.X, p.Y);
    }

private:
    QWidget* main_;
};

QMessageBox::StandardButton standardButton(DialogButton b) {
    switch (b) {
        case dbOK: return QMessageBox::Ok;
        case dbCancel: return QMessageBox::Cancel;
        case dbYes: return QMessageBox::Yes;
        case dbNo: return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

}  // namespace

void SetDialogResponder(DialogResponder responder) {
    std::lock_guard l(gResponderMutex);
    gResponder = std::move(responder);
}

void Beep(DialogKind) { QApplication::beep(); }

int ShowCenteredDialog(QWidget* mainWindow, const QString& text, const QString& caption, DialogKind kind,
                       std::initializer_list<DialogButton> buttons, const QString& detail,
                       std::optional<DialogButton> defaultButton) {
    DialogResponder responder;
    {
        // The responder is copied under the lock and called after it is released, so it may itself
        // call SetDialogResponder or open another dialog without deadlocking.
        std::lock_guard l(gResponderMutex);
        responder = gResponder;
    }
    // The responder's answer is returned unchecked, with no beep; it is not told which buttons
    // were offered.
    if (responder) return responder({caption, text, kind, detail, defaultButton});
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
        if (!detail.isEmpty()) box.setInformativeText(detail);
        box.setWindowTitle(caption);
        QMessageBox::StandardButtons sb;
        // The buttons are merged as flags, so their order in the list has no effect and Qt
        // arranges them.
        for (DialogButton b : buttons) sb |= standardButton(b);
        box.setStandardButtons(sb);
        if (defaultButton) {
            box.setDefaultButton(standardButton(*defaultButton));
            // The default button also takes the focus: a key press that reaches the box answers it.
            if (QAbstractButton* b = box.button(standardButton(*defaultButton))) b->setFocus();
        }
        Beep(kind);
        switch (box.exec()) {
            case QMessageBox::Ok: return dbOK;
            case QMessageBox::Cancel: return dbCancel;
            case QMessageBox::Yes: return dbYes;
            case QMessageBox::No: return dbNo;
            // Any other result counts as dbCancel, even when the box offered no Cancel button, so
            // callers of a Yes/No question should test for dbYes.
            default: return dbCancel;
        }
    } catch (...) {
        // An exception while the box is built or run ends here as 0. One thrown by a responder is
        // outside the try and reaches the caller.
        return 0;
    }
}

void ShowInfo(QWidget* w, const QString& text) {
    ShowCenteredDialog(w, text, "INFORMATION", DialogKind::Information, {dbOK});
}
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

// Spells out the consequence under the question and makes No the default, so a stray Enter does
// not agree to it.
int AskYesNo(QWidget* w, const QString& text, const Consequence& c) {
    return ShowCenteredDialog(w, text, "INFORMATION", DialogKind::Information, {dbYes, dbNo}, c.text, dbNo);
}
// Cancel is the default here for the same reason.
int ConfirmOkCancel(QWidget* w, const QString& text, const Consequence& c) {
    return ShowCenteredDialog(w, text, "WARNING", DialogKind::Warning, {dbOK, dbCancel}, c.text, dbCancel);
}

}  // namespace korven::gui
