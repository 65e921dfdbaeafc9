/*
 * Recognises two editing keys and hands them to the focused text field before the menus can react.
 * The application-wide filter meets such a key in two stages: as a ShortcutOverride, which it
 * accepts so that no shortcut fires, then as a KeyPress, on which it forwards the edit. Both
 * stages go through the same tests, so other keys and other widgets keep their normal handling.
 */
#include "Commands/TextFieldForwarding.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace TextFieldForwarding {

namespace {

void editDocument(QTextCursor cursor, Edit edit)
{
    if (edit == Edit::deleteToBeginningOfLine) {
        // An existing selection is deleted alone; the text before it on the line stays.
        if (cursor.hasSelection()) {
            cursor.removeSelectedText();
            return;
        }
        cursor.movePosition(QTextCursor::StartOfLine, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    } else {
        cursor.movePosition(QTextCursor::End);
    }
}

} // namespace

bool isTextField(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
        || qobject_cast<const QPlainTextEdit*>(widget);
}

bool forward(Edit edit)
{
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        if (edit == Edit::moveToEndOfDocument) {
            line->end(false);
        } else if (!line->isReadOnly()) {
            if (line->hasSelectedText())
                line->del();
            else if (line->cursorPosition() > 0) {
                // With the cursor at 5 in "hello world", this selects back over "hello", and the
                // deletion leaves " world".
                line->cursorBackward(true, line->cursorPosition());
                line->del();
            }
        }
        // True also for a read-only field: the key counts as handled even though a deletion was
        // refused.
        return true;
    }
    if (auto* text = qobject_cast<QTextEdit*>(focus)) {
        QTextCursor cursor = text->textCursor();
        if (edit == Edit::moveToEndOfDocument || !text->isReadOnly())
            editDocument(cursor, edit);
        text->setTextCursor(cursor);
        return true;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        QTextCursor cursor = plain->textCursor();
        if (edit == Edit::moveToEndOfDocument || !plain->isReadOnly())
            editDocument(cursor, edit);
        plain->setTextCursor(cursor);
        return true;
    }
    return false;
}

bool editFor(const QKeyEvent& event, Edit* edit)
{
    // Keypad keys carry an extra modifier, dropped here so that they match too. The comparison is
    // exact: Ctrl+Shift+Down is not taken.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::ControlModifier)
        return false;
    if (event.key() == Qt::Key_Backspace) {
        *edit = Edit::deleteToBeginningOfLine;
        return true;
    }
    if (event.key() == Qt::Key_Down) {
        *edit = Edit::moveToEndOfDocument;
        return true;
    }
    return false;
}

void KeyGuard::installOnce()
{
    static KeyGuard* guard = nullptr;
    // A second filter would forward each key twice.
    if (guard)
        return;
    guard = new KeyGuard(qApp);
    qApp->installEventFilter(guard);
}

bool KeyGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    Edit edit;
    // The edit is set only when editFor returns true, so it must not be read before this test has
    // passed.
    if (!widget || widget != QApplication::focusWidget() || !isTextField(widget)
        || !editFor(*static_cast<QKeyEvent*>(event), &edit))
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // The field takes the key: no menu shortcut fires for it.
        event->accept();
        return true;
    }
    forward(edit);
    return true;
}

} // namespace TextFieldForwarding
