#pragma once

#include <QString>

#include <functional>

class QDialog;
class QFormLayout;
class QToolButton;
class QWidget;

// The small dialogs and controls the panes share. Every dialog is window-modal, opened without
// blocking (the caller gets it back, tests press its buttons) and deleted when closed.
namespace SettingsDialogs {

// A text field with a title and a confirming button that stays disabled while the trimmed
// text is empty; "Annuler" closes it. `accepted` gets the text as typed.
QDialog* askName(QWidget* parent, const QString& title, const QString& label, const QString& initial,
                 const QString& confirmText, std::function<void(const QString&)> accepted);
// A question with a destructive button and "Annuler".
QDialog* confirm(QWidget* parent, const QString& title, const QString& message, const QString& destructiveText,
                 std::function<void()> confirmed);
// How an alert reads: a failure carries the warning sign, a result that went well the
// information sign.
enum class AlertTone { warning, information };
// A message with "OK"; `closed` runs however it is closed.
QDialog* alert(QWidget* parent, const QString& title, const QString& message, std::function<void()> closed = {},
               AlertTone tone = AlertTone::warning);

// A flat button showing a symbol, named for accessibility.
QToolButton* symbolButton(const char* symbol, const QString& accessibleName, QWidget* parent);
// Removes and deletes every row of a form layout.
void clearRows(QFormLayout* rows);

} // namespace SettingsDialogs
