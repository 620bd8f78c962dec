#pragma once
// The system's message dialogs: centred on the main window, kept on the virtual screen, with the kind's beep.

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace korven::gui {

enum class DialogKind { Warning, Error, Information, Confirmation, Custom };
enum DialogButton { dbOK = 1, dbCancel = 2, dbYes = 6, dbNo = 7 };

// Modal result: OK 1, Cancel 2, Yes 6, No 7; 0 when showing failed. `detail` goes under the text;
// `defaultButton` is the button that Enter presses (the box's own choice when none is given).
int ShowCenteredDialog(QWidget* mainWindow, const QString& text, const QString& caption, DialogKind kind,
                       std::initializer_list<DialogButton> buttons, const QString& detail = {},
                       std::optional<DialogButton> defaultButton = {});

void ShowInfo(QWidget* mainWindow, const QString& text);
int AskYesNo(QWidget* mainWindow, const QString& text);
void ShowWarning(QWidget* mainWindow, const QString& text);
int ConfirmOkCancel(QWidget* mainWindow, const QString& text);
void ShowError(QWidget* mainWindow, const QString& text);

// A question whose yes is not taken back (torque dropped, a device moved, reset or restarted): under the
// text it names the device and what happens to its joint, and Enter answers No (Cancel), so that a key
// meant for something else never says yes.
struct Consequence {
    QString text;
};
int AskYesNo(QWidget* mainWindow, const QString& text, const Consequence& consequence);
int ConfirmOkCancel(QWidget* mainWindow, const QString& text, const Consequence& consequence);

// Automation of the dialogs for tests and scripted runs: when set, a dialog is not shown; the responder
// gets its caption, text and kind and returns the modal result.
struct DialogRequest {
    QString caption;
    QString text;
    DialogKind kind;
    QString detail;                             // shown under the text
    std::optional<DialogButton> defaultButton;  // what Enter answers
};
using DialogResponder = std::function<int(const DialogRequest&)>;
void SetDialogResponder(DialogResponder responder);

// The beep of a dialog kind (also used for the value check's warning beep).
void Beep(DialogKind kind = DialogKind::Custom);

}  // namespace korven::gui
