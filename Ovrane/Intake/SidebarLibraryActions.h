#pragma once

#include "Store/Library.h"
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include "Catalog/ProtectiveCopier.h"
#include "Persistence/PersistentIdentifier.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class ImportRuns;
class LibraryOperations;
class LibraryViewModel;
class QFileDialog;
class QMenu;
class QWidget;
class ReviewPrompt;
class UserDefaults;

// What the sidebar offers on each library row: add a folder or files straight into the
// library, rename it, delete it (after a confirmation; a library holding objects is first
// protected by a fresh copy) and export it. Adding a folder is protected by a recent copy.
// The library chosen for an import is looked up again by identifier when its panel closes: a
// library deleted meanwhile receives nothing.
class SidebarLibraryActions : public QObject {
    Q_OBJECT
public:
    struct Environment {
        ProtectiveCopier backups;             // empty: no copy is taken
        ReviewPrompt* reviewPrompt = nullptr; // may be null
        UserDefaults* defaults = nullptr;     // the enabled import formats; required
        ImportRuns* runs = nullptr;           // the window's import runs; required
    };

    SidebarLibraryActions(QWidget* sidebar, LibraryViewModel& viewModel, LibraryOperations& operations,
                          Environment environment);

    // The row's context menu: "Ajouter un dossier…", "Ajouter des fichiers…", "Renommer…",
    // "Supprimer", "Exporter…".
    QMenu* contextMenu(Library* library, QWidget* parent);
    void fillContextMenu(QMenu& menu, Library* library);

    QFileDialog* chooseFolder(Library* library);
    QFileDialog* chooseFiles(Library* library);
    QFileDialog* chooseExportDestination(Library* library);
    // The panels' completions, with the identifier kept when the panel opened.
    void addFolder(const PersistentIdentifier& libraryID, const QString& folder);
    void addFiles(const PersistentIdentifier& libraryID, const QStringList& files);
    void exportLibrary(const PersistentIdentifier& libraryID, const QString& destination);

    // The rename alert, its field starting with the current name.
    QDialog* beginRename(Library* library);
    // Renames to the trimmed text when it is not blank; the alert closes in every case.
    void commitRename();
    QString renamedLibraryName() const { return m_renamedLibraryName; }
    void setRenamedLibraryName(const QString& name);
    Library* libraryBeingRenamed() const { return m_libraryBeingRenamed; }

    QMessageBox* requestDeletion(Library* library);
    // The delete command: only while a library is the sidebar's selection.
    QMessageBox* requestDeletionOfSelection();
    void deletePendingLibrary();
    Library* libraryPendingDeletion() const { return m_libraryPendingDeletion; }

    QDialog* renameAlert() const { return m_renameAlert; }
    QMessageBox* deleteConfirmation() const { return m_deleteConfirmation; }

private:
    Library* libraryWithID(const PersistentIdentifier& id) const;
    void recordImport(int count) const;

    QWidget* m_sidebar;
    LibraryViewModel& m_viewModel;
    LibraryOperations& m_operations;
    Environment m_environment;
    QPointer<Library> m_libraryBeingRenamed;
    QString m_renamedLibraryName;
    QPointer<Library> m_libraryPendingDeletion;
    QPointer<QDialog> m_renameAlert;
    QPointer<QLineEdit> m_renameField;
    QPointer<QPushButton> m_renameButton;
    QPointer<QMessageBox> m_deleteConfirmation;
};
