#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;

// Ctrl+Backspace and Ctrl+Down are menu shortcuts (remove from the catalogue, open in its own
// window) and text editing keys at once. Inside a text field they edit the text and do nothing
// else: Ctrl+Backspace deletes to the beginning of the line, Ctrl+Down moves to the end.
namespace TextFieldForwarding {

enum class Edit { deleteToBeginningOfLine, moveToEndOfDocument };

// Whether the widget edits text (a line edit, a text edit, a plain text edit).
bool isTextField(const QWidget* widget);
// Applies the edit to the application's focused text field; false when none has focus.
bool forward(Edit edit);
// The edit the key stands for, when it is one of the two.
bool editFor(const QKeyEvent& event, Edit* edit);

// Installed once on the application: keeps the two keys for the focused text field (before
// any shortcut sees them) and applies the edits above there.
class KeyGuard : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    static void installOnce();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace TextFieldForwarding
