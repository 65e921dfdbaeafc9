/*
 * Runs the folder choice from dialog to store without blocking. present() opens the dialog, its
 * answer goes to handleSelection(), and that ends in chosen(), an alert or nothing.
 */
#include "Views/BackupFolderImporter.h"

#include "Backup/BackupDestinationStore.h"
#include "Resources/CoreResources.h"

#include <QFileDialog>
#include <QMessageBox>

BackupFolderImporter::BackupFolderImporter(BackupDestinationStore& destination, QWidget* parent)
    : QObject(parent), m_destination(destination), m_parent(parent)
{
}

void BackupFolderImporter::present()
{
    auto* dialog = new QFileDialog(m_parent);
    // open() returns at once, so the dialog lives on the heap and deletes itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setWindowModality(Qt::WindowModal);
    // Qt's own dialog reports a choice through `accepted` alone (its URL signals come only from
    // the desktop's native dialogs), so the choice is read from the dialog once it is accepted.
    connect(dialog, &QFileDialog::accepted, this, [this, dialog] {
        const QList<QUrl> urls = dialog->selectedUrls();
        // Only a single local folder counts as an answer; anything else is reported as a failure.
        // Cancelling does not emit accepted, so it passes without a message.
        if (urls.size() == 1 && urls.first().isLocalFile())
            handleSelection(urls.first());
        else
            handleSelection(std::nullopt, true);
    });
    dialog->open();
}

// No folder and no failure means nothing to do. When a folder is given, `failed` is not looked at:
// the store's answer decides.
void BackupFolderImporter::handleSelection(const std::optional<QUrl>& folder, bool failed)
{
    if (!folder) {
        if (failed)
            showFailure(CoreResources::text("Ce dossier n'a pas pu être ouvert."));
        return;
    }
    if (m_destination.chooseFolder(*folder))
        emit chosen();
    else
        showFailure(CoreResources::text("Ce dossier n'a pas pu être retenu. Essayez-en un autre."));
}

void BackupFolderImporter::showFailure(const QString& text)
{
    m_failure = text;
    if (m_alert)
        m_alert->close();
    m_alert = new QMessageBox(QMessageBox::Warning, CoreResources::text("Dossier refusé"), text, QMessageBox::NoButton, m_parent);
    m_alert->addButton(CoreResources::text("OK"), QMessageBox::RejectRole);
    // The box deletes itself once closed, and the QPointer then turns null, so a later failure
    // cannot reach a dead box.
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    m_alert->setWindowModality(Qt::WindowModal);
    connect(m_alert, &QMessageBox::finished, this, [this] { m_failure.reset(); });
    m_alert->open();
}
