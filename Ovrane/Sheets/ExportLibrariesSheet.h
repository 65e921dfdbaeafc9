#pragma once

#include "Persistence/PersistentIdentifier.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class Library;
class LibraryOperations;
class LibraryViewModel;
class QFileDialog;
class QListWidget;
class QPushButton;

// Chooses one or more libraries, then a destination, for one library export. The list follows
// the state's libraries; the selection is kept by identifier so it survives reloads.
// "Exporter…" (Return) opens a save panel and stays open; a confirmed panel exports the
// libraries chosen when the button was pressed, in the catalogue's order, and the sheet closes
// once the export has returned, whatever its outcome. "Annuler" (Escape) closes at once.
class ExportLibrariesSheet : public QDialog {
    Q_OBJECT
public:
    ExportLibrariesSheet(LibraryViewModel& viewModel, LibraryOperations& operations, QWidget* parent = nullptr);

    QList<PersistentIdentifier> selectedLibraryIDs() const;
    // The listed libraries whose identifier is selected, in the libraries' order.
    QList<Library*> chosenLibraries() const;
    // The action of "Exporter…": the save panel, or none when no library is chosen.
    QFileDialog* chooseDestination();

    QListWidget* list() const { return m_list; }
    QPushButton* exportButton() const { return m_export; }

private:
    void rebuildLibraries();

    LibraryViewModel& m_viewModel;
    LibraryOperations& m_operations;
    QListWidget* m_list;
    QPushButton* m_export;
    QList<PersistentIdentifier> m_selection;
    bool m_rebuilding = false;
};

// The save panel of a library export: free-standing, proposing `name`, confirming with
// "Exporter" and telling `message`. The path chosen is the export folder itself.
namespace ExportPanel {
QFileDialog* make(QWidget* parent, const QString& name, const QString& message);
}
