/*
 * Builds small window-modal dialogs and shared controls on demand. Each dialog is allocated on the
 * heap, wired to the caller's callback and opened with open(), so the function returns while the
 * dialog is still on screen. The answer therefore comes through the callback and not through the
 * return value. The returned pointer is good only until the dialog closes, because closing it also
 * deletes it.
 */
#include "Settings/SettingsDialogs.h"

#include "Resources/AppResources.h"
#include "Views/Symbols.h"
#include "Widgets/DialogTitleRoom.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace SettingsDialogs {

QDialog* askName(QWidget* parent, const QString& title, const QString& label, const QString& initial,
                 const QString& confirmText, std::function<void(const QString&)> accepted)
{
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(title, dialog);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    auto* field = new QLineEdit(initial, dialog);
    field->setPlaceholderText(label);
    field->setAccessibleName(label);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(AppResources::text("Annuler"), QDialogButtonBox::RejectRole);
    QPushButton* confirmButton = buttons->addButton(confirmText, QDialogButtonBox::AcceptRole);
    confirmButton->setDefault(true);
    layout->addWidget(buttons);
    DialogTitleRoom::apply(dialog);
    // The same test runs once by hand and then on each edit: textChanged says nothing about the
    // text the field starts with, so an empty initial name would otherwise leave the button
    // enabled.
    auto update = [field, confirmButton] { confirmButton->setEnabled(!field->text().trimmed().isEmpty()); };
    update();
    QObject::connect(field, &QLineEdit::textChanged, dialog, update);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, field, accepted = std::move(accepted)] {
        if (field->text().trimmed().isEmpty())
            return;
        // Trimming serves only the emptiness test: " PLA " reaches the callback with both spaces,
        // and a caller that wants a clean name trims it itself. The text is copied out before the
        // dialog closes.
        const QString text = field->text();
        // Closing comes before the callback, so that whatever the callback opens on the same
        // parent does not stack on this dialog.
        dialog->accept();
        accepted(text);
    });
    dialog->open();
    return dialog;
}

QDialog* confirm(QWidget* parent, const QString& title, const QString& message, const QString& destructiveText,
                 std::function<void()> confirmed)
{
    auto* box = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::NoButton, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* destructive = box->addButton(destructiveText, QMessageBox::DestructiveRole);
    box->addButton(AppResources::text("Annuler"), QMessageBox::RejectRole);
    // The buttons are told apart by pointer, so any button other than the destructive one leaves
    // `confirmed` uncalled.
    QObject::connect(box, &QMessageBox::buttonClicked, box, [destructive, confirmed = std::move(confirmed)](QAbstractButton* button) {
        if (button == destructive)
            confirmed();
    });
    box->open();
    return box;
}

QDialog* alert(QWidget* parent, const QString& title, const QString& message, std::function<void()> closed, AlertTone tone)
{
    auto* box = new QMessageBox(tone == AlertTone::warning ? QMessageBox::Warning : QMessageBox::Information, title, message,
                                QMessageBox::NoButton, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->addButton(AppResources::text("OK"), QMessageBox::AcceptRole);
    // An empty std::function throws when called, hence the test. The finished signal also covers
    // Escape and the window's close button, which a connection to the button alone could miss.
    if (closed)
        QObject::connect(box, &QDialog::finished, box, [closed = std::move(closed)] { closed(); });
    box->open();
    return box;
}

QToolButton* symbolButton(const char* symbol, const QString& accessibleName, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(Symbols::icon(symbol));
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    return button;
}

void clearRows(QFormLayout* rows)
{
    // Removing a row shifts the others up, so index 0 is taken until none is left. removeRow also
    // deletes the row's widgets: pointers to them kept elsewhere dangle afterwards.
    while (rows->rowCount() > 0)
        rows->removeRow(0);
}

} // namespace SettingsDialogs
