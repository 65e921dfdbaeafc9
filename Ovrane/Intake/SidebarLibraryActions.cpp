/*
 * Carries out what the sidebar offers for one library: adding a folder or files, renaming,
 * deleting and exporting. The panels and dialogs return at once and finish through signals, so the
 * library may disappear between the question and the answer. The panels therefore keep its
 * identifier and look it up again, while the menu, the lambdas and the deletion use QPointer.
 * Additions go through the shared ImportRuns, which refuses them while another import runs;
 * renaming, deleting and exporting call the operations without starting a run.
 */
#include "Intake/SidebarLibraryActions.h"

#include "Catalog/LibraryOperations.h"
#include "Catalog/LibraryViewModel.h"
#include "ImportExport/ImportManager.h"
#include "Intake/ImportRuns.h"
#include "Intake/OpenPanels.h"
#include "Resources/AppResources.h"
#include "Shared/ReviewPrompt.h"
#include "Sheets/ExportLibrariesSheet.h"
#include "Store/Library.h"
#include "Widgets/DialogTitleRoom.h"

#include <QBoxLayout>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

SidebarLibraryActions::SidebarLibraryActions(QWidget* sidebar, LibraryViewModel& viewModel,
                                             LibraryOperations& operations, Environment environment)
    : QObject(sidebar), m_sidebar(sidebar), m_viewModel(viewModel), m_operations(operations),
      m_environment(std::move(environment))
{
}

QMenu* SidebarLibraryActions::contextMenu(Library* library, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    fillContextMenu(*menu, library);
    return menu;
}

// `on` wraps each action in a slot without arguments that first checks the library. A menu still
// open when its library is deleted then does nothing, instead of passing a dangling pointer on.
// New entries should go through it as well.
void SidebarLibraryActions::fillContextMenu(QMenu& menu, Library* library)
{
    QPointer<Library> guarded(library);
    auto on = [guarded](auto action) {
        return [guarded, action] {
            if (guarded)
                action(guarded.data());
        };
    };
    menu.addAction(AppResources::text("Ajouter un dossier…"), this, on([this](Library* l) { chooseFolder(l); }));
    menu.addAction(AppResources::text("Ajouter des fichiers…"), this, on([this](Library* l) { chooseFiles(l); }));
    menu.addSeparator();
    menu.addAction(AppResources::text("Renommer…"), this, on([this](Library* l) { beginRename(l); }));
    menu.addAction(AppResources::text("Supprimer"), this, on([this](Library* l) { requestDeletion(l); }));
    menu.addSeparator();
    menu.addAction(AppResources::text("Exporter…"), this, on([this](Library* l) { chooseExportDestination(l); }));
}

// Walks the current snapshot, so an identifier whose library has left the catalogue gives null.
// Callers must test for that.
Library* SidebarLibraryActions::libraryWithID(const PersistentIdentifier& id) const
{
    for (Library* library : m_viewModel.snapshot().libraries())
        if (library->persistentModelID() == id)
            return library;
    return nullptr;
}

QFileDialog* SidebarLibraryActions::chooseFolder(Library* library)
{
    auto* panel = OpenPanels::folder(
        m_sidebar, AppResources::text("Ajouter"), AppResources::text("Ajouter un dossier"),
        AppResources::text("Scanne récursivement un dossier et ajoute les objets 3D reconnus au catalogue."));
    // Captures the identifier by value and not the pointer: the panel is not modal, so the library
    // can be deleted while it is open. addFolder() then finds nothing and returns.
    connect(panel, &QFileDialog::fileSelected, this,
            [this, id = library->persistentModelID()](const QString& folder) { addFolder(id, folder); });
    panel->show();
    return panel;
}

QFileDialog* SidebarLibraryActions::chooseFiles(Library* library)
{
    auto* panel = OpenPanels::files(m_sidebar, AppResources::text("Ajouter"),
                                    ImportManager::enabledExtensions(*m_environment.defaults));
    connect(panel, &QFileDialog::filesSelected, this,
            [this, id = library->persistentModelID()](const QStringList& files) { addFiles(id, files); });
    panel->show();
    return panel;
}

QFileDialog* SidebarLibraryActions::chooseExportDestination(Library* library)
{
    auto* panel = ExportPanel::make(
        m_sidebar, library->name(),
        AppResources::text("Choisissez où enregistrer l'export de « %1 »").arg(library->name()));
    connect(panel, &QFileDialog::fileSelected, this,
            [this, id = library->persistentModelID()](const QString& path) { exportLibrary(id, path); });
    panel->show();
    return panel;
}

// The library is checked twice: here, when the panel has closed, and again in the lambda through
// `target`, since the protective copy may finish later. The operations are captured by pointer so
// that the lambda does not need this object, which may be gone by then.
void SidebarLibraryActions::addFolder(const PersistentIdentifier& libraryID, const QString& folder)
{
    Library* library = libraryWithID(libraryID);
    if (!library || folder.isEmpty())
        return;
    QPointer<SidebarLibraryActions> self(this);
    QPointer<Library> target(library);
    LibraryOperations* operations = &m_operations;
    m_environment.runs->start(m_viewModel, m_environment.backups,
                              ImportRuns::Protection{BackupReason::beforeImport, ProtectiveCopier::recentAge},
                              [self, target, operations, folder](const ImportRuns::Finish& finish) {
                                  // Deleted while the copy was taken: nothing is imported.
                                  if (!target) {
                                      finish();
                                      return;
                                  }
                                  operations->importFolder(folder, target, [self, finish](const QList<Object3D*>& imported) {
                                      // Comes before the test of `self`: the run belongs to
                                      // ImportRuns and has to end even when these actions no
                                      // longer exist.
                                      finish();
                                      if (self)
                                          self->recordImport(static_cast<int>(imported.size()));
                                  });
                              });
}

void SidebarLibraryActions::addFiles(const PersistentIdentifier& libraryID, const QStringList& files)
{
    // Looked up again now the panel has closed, as for a folder.
    Library* library = libraryWithID(libraryID);
    if (!library || files.isEmpty())
        return;
    QPointer<SidebarLibraryActions> self(this);
    QPointer<Library> target(library);
    LibraryOperations* operations = &m_operations;
    // With no protection asked for, start() calls the lambda before it returns, so the library
    // found above is used at once and `target` is not tested again as it is in addFolder().
    m_environment.runs->start(m_viewModel, m_environment.backups, std::nullopt,
                              [self, target, operations, files](const ImportRuns::Finish& finish) {
                                  operations->importFiles(files, target, [self, finish](const QList<Object3D*>& imported) {
                                      finish();
                                      if (self)
                                          self->recordImport(static_cast<int>(imported.size()));
                                  });
                              });
}

void SidebarLibraryActions::exportLibrary(const PersistentIdentifier& libraryID, const QString& destination)
{
    Library* library = libraryWithID(libraryID);
    if (!library || destination.isEmpty())
        return;
    // Passes a list of just this library. No run is begun, so ImportRuns does not refuse an export
    // during an import.
    m_operations.exportLibraries({library}, destination, {});
}

QDialog* SidebarLibraryActions::beginRename(Library* library)
{
    // Has to precede the assignments below: closing a visible dialog emits finished at once, and
    // the handler connected further down clears m_libraryBeingRenamed. In the other order the new
    // rename would lose its library.
    if (m_renameAlert)
        m_renameAlert->close();
    m_renamedLibraryName = library->name();
    m_libraryBeingRenamed = library;

    auto* alert = new QDialog(m_sidebar);
    m_renameAlert = alert;
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setWindowTitle(AppResources::text("Renommer la bibliothèque"));
    auto* layout = new QVBoxLayout(alert);
    auto* title = new QLabel(AppResources::text("Renommer la bibliothèque"), alert);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    m_renameField = new QLineEdit(m_renamedLibraryName, alert);
    m_renameField->setPlaceholderText(AppResources::text("Nom"));
    m_renameField->setAccessibleName(AppResources::text("Nom"));
    m_renameField->selectAll();
    layout->addWidget(m_renameField);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(AppResources::text("Annuler"), alert);
    // Push buttons in a dialog are auto-default, so without this « Annuler » would take over as
    // the default button whenever it has the focus.
    cancel->setAutoDefault(false);
    m_renameButton = new QPushButton(AppResources::text("Renommer"), alert);
    m_renameButton->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_renameButton);
    layout->addLayout(buttons);

    connect(m_renameField, &QLineEdit::textChanged, this, &SidebarLibraryActions::setRenamedLibraryName);
    connect(m_renameButton, &QPushButton::clicked, this, &SidebarLibraryActions::commitRename);
    connect(cancel, &QPushButton::clicked, alert, &QDialog::reject);
    // Cancelling, Escape and accepting all end in finished, so the library is forgotten however
    // the dialog closes.
    connect(alert, &QDialog::finished, this, [this] { m_libraryBeingRenamed = nullptr; });
    // The field got its text before textChanged was connected, so no signal has set the button
    // yet. This call gives it its first enabled state.
    setRenamedLibraryName(m_renamedLibraryName);
    DialogTitleRoom::apply(alert);
    alert->open();
    return alert;
}

// Serves both the field's textChanged and direct calls. A name of spaces only disables the button,
// but the text is kept untrimmed so that typing a space is not undone under the user's cursor.
void SidebarLibraryActions::setRenamedLibraryName(const QString& name)
{
    m_renamedLibraryName = name;
    if (m_renameButton)
        m_renameButton->setEnabled(!name.trimmed().isEmpty());
    // When the call comes from the field, the texts already match and setText() is skipped. After
    // a direct call, setText() emits textChanged and comes back here once, with equal texts.
    if (m_renameField && m_renameField->text() != name)
        m_renameField->setText(name);
}

// Trims only now, so "  Vases " is passed on as "Vases". The rename must come before accept(),
// whose finished handler clears m_libraryBeingRenamed. A blank name renames nothing, yet the
// dialog still closes.
void SidebarLibraryActions::commitRename()
{
    const QString name = m_renamedLibraryName.trimmed();
    if (m_libraryBeingRenamed && !name.isEmpty())
        m_operations.renameLibrary(m_libraryBeingRenamed, name);
    m_libraryBeingRenamed = nullptr;
    if (m_renameAlert)
        m_renameAlert->accept();
}

QMessageBox* SidebarLibraryActions::requestDeletion(Library* library)
{
    // Closed before the new library is stored, as in beginRename(): the old box's finished handler
    // clears m_libraryPendingDeletion and would otherwise wipe the new one.
    if (m_deleteConfirmation)
        m_deleteConfirmation->close();
    m_libraryPendingDeletion = library;
    auto* box = new QMessageBox(m_sidebar);
    m_deleteConfirmation = box;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setText(AppResources::text("Supprimer la bibliothèque « %1 » ?").arg(library->name()));
    box->setInformativeText(AppResources::text("Les objets qu'elle contient resteront dans votre catalogue."));
    auto* remove = box->addButton(AppResources::text("Supprimer"), QMessageBox::AcceptRole);
    remove->setObjectName(QStringLiteral("library.delete.confirm"));
    auto* cancel = box->addButton(AppResources::text("Annuler"), QMessageBox::RejectRole);
    box->setDefaultButton(remove);
    // Escape and closing the box count as « Annuler », so they do not match `remove` in the
    // handler below.
    box->setEscapeButton(cancel);
    // The box finishes before a button's own clicked signal reaches us: the choice is read here.
    connect(box, &QDialog::finished, this, [this, box, remove] {
        if (box->clickedButton() == remove)
            deletePendingLibrary();
        // Needed for the cancelled case; deletePendingLibrary() has already cleared the field
        // itself.
        m_libraryPendingDeletion = nullptr;
    });
    box->open();
    return box;
}

// Returns null, and shows no box, when the selection is not a library or its identifier no longer
// matches one in the snapshot.
QMessageBox* SidebarLibraryActions::requestDeletionOfSelection()
{
    const SidebarSelection& selection = m_viewModel.snapshot().selectedSidebarItem();
    if (selection.kind() != SidebarSelection::Kind::library)
        return nullptr;
    Library* library = libraryWithID(selection.libraryIdentifier());
    return library ? requestDeletion(library) : nullptr;
}

void SidebarLibraryActions::deletePendingLibrary()
{
    // Moved into a local guarded pointer before the field is cleared, so that the deletion no
    // longer depends on a field which the finished handler or a new request may change while the
    // copy is taken.
    QPointer<Library> library = m_libraryPendingDeletion;
    m_libraryPendingDeletion = nullptr;
    if (!library)
        return;
    LibraryOperations* operations = &m_operations;
    // Tests the library again because it may run only after the protective copy, by which time the
    // library may already have been deleted another way.
    auto remove = [library, operations] {
        if (library)
            operations->deleteLibrary(library);
    };
    // An empty library is deleted straight away without a copy. With even one object in it,
    // `remove` is handed to protect() to be called after the copy.
    if (library->objects().isEmpty()) {
        remove();
        return;
    }
    m_environment.backups.protect(BackupReason::beforeErase, ProtectiveCopier::freshAge, m_viewModel, remove);
}

void SidebarLibraryActions::recordImport(int count) const
{
    if (m_environment.reviewPrompt)
        m_environment.reviewPrompt->recordImport(count);
}
