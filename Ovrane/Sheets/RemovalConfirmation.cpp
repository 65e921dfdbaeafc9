/*
 * Asks for confirmation before objects leave the catalogue and carries out the answer. The pending
 * list in the view model's status drives it: its change signal runs update, which opens, retitles
 * or closes a single message box. When the box finishes, the list is either handed to
 * confirmRemoval or emptied. The removal goes through LibraryOperations, directly for one object
 * and by way of the protective copier for several.
 */
#include "Sheets/RemovalConfirmation.h"

#include "Catalog/LibraryOperations.h"
#include "Catalog/LibraryViewModel.h"
#include "Resources/AppResources.h"
#include "Shared/LiveRecords.h"
#include "Store/Object3D.h"

#include <QMessageBox>
#include <QPushButton>

RemovalConfirmation::RemovalConfirmation(QWidget* window, LibraryViewModel& viewModel, LibraryOperations& operations,
                                         ProtectiveCopier backups)
    : QObject(window), m_window(window), m_viewModel(viewModel), m_operations(operations),
      m_backups(std::move(backups))
{
    connect(&m_viewModel.status(), &CatalogStatus::objectsPendingRemovalChanged, this, &RemovalConfirmation::update);
    // A list filled before the connection was made sends no signal here, so it is looked at once
    // now.
    update();
}

QString RemovalConfirmation::title(const QList<Object3D*>& objects)
{
    if (objects.size() == 1)
        return AppResources::text("Retirer « %1 » du catalogue ?").arg(objects.first()->name());
    return AppResources::text("Retirer ces %1 objets du catalogue ?").arg(objects.size());
}

void RemovalConfirmation::update()
{
    const auto& pending = m_viewModel.status().objectsPendingRemoval();
    if (pending.isEmpty()) {
        if (m_dialog)
            m_dialog->close();
        return;
    }
    if (m_dialog) {
        // An open box follows a changed list: going from one object to three swaps the name for
        // the count.
        m_dialog->setText(title(pending));
        return;
    }
    auto* box = new QMessageBox(m_window);
    m_dialog = box;
    // Closing deletes the box, which clears the QPointer m_dialog, so the next pending list builds
    // a new box.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setText(title(pending));
    // The removal has no undo step (and forgets the steps before it): the user reads so here.
    box->setInformativeText(AppResources::text("Les fichiers restent à leur emplacement. Seules les fiches du catalogue, "
                                               "avec leurs notes, leurs tags et leur historique d'impression, sont "
                                               "retirées. Ce retrait ne pourra pas être annulé."));
    auto* confirm = box->addButton(AppResources::text("Retirer du catalogue"), QMessageBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("catalog.remove.confirm"));
    auto* cancel = box->addButton(AppResources::text("Annuler"), QMessageBox::RejectRole);
    box->setDefaultButton(confirm);
    box->setEscapeButton(cancel);
    // The box finishes before a button's own clicked signal reaches us: the choice is read here.
    // Cancel, Escape or closing the window: the pending list empties.
    connect(box, &QDialog::finished, this, [this, box, confirm] {
        // A box that update closed because the list had emptied takes neither branch, so the list
        // is not set a second time.
        if (box->clickedButton() == confirm)
            confirmRemoval();
        else if (!m_viewModel.status().objectsPendingRemoval().isEmpty())
            m_viewModel.status().setObjectsPendingRemoval({});
    });
    box->open();
}

void RemovalConfirmation::confirmRemoval()
{
    // This must be a copy, since the next line empties the list it comes from.
    const QList<Object3D*> objects = m_viewModel.status().objectsPendingRemoval();
    m_viewModel.status().setObjectsPendingRemoval({});
    if (objects.isEmpty())
        return;
    QPointer<LibraryViewModel> viewModel(&m_viewModel);
    LibraryOperations* operations = &m_operations;
    // The closure may run later, after the protective copy, so it holds guarded records and checks
    // them and the view model again when it runs.
    auto remove = [guarded = LiveRecords::guard(objects), operations, viewModel] {
        const QList<Object3D*> still = LiveRecords::alive(guarded);
        if (viewModel && !still.isEmpty())
            operations->removeFromCatalog(still);
    };
    if (objects.size() < 2) {
        remove();
        return;
    }
    m_backups.protect(BackupReason::beforeErase, ProtectiveCopier::freshAge, m_viewModel, remove);
}
