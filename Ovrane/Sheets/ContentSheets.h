#pragma once

#include "Catalog/ProtectiveCopier.h"

#include <QDialog>
#include <QList>
#include <QObject>
#include <QPointer>

class LibraryOperations;
class LibraryViewModel;
class Object3D;
class RemovalConfirmation;
class QWidget;

// The modal pieces of one catalogue window: one item sheet at a time (the library assignment
// after a folder import, or the export of libraries), the new-library sheet and the removal
// confirmation. Other parts of the window only ask for them here.
class ContentSheets : public QObject {
    Q_OBJECT
public:
    ContentSheets(QWidget* window, LibraryViewModel& viewModel, LibraryOperations& operations,
                  ProtectiveCopier backups);

    // The item sheet shown now, if any.
    QDialog* activeSheet() const { return m_activeSheet; }
    QDialog* newLibrarySheet() const { return m_newLibrarySheet; }
    RemovalConfirmation& removal() const { return *m_removal; }

    // Offers to put the objects of a folder import into a library; nothing for no object.
    QDialog* presentAssignLibrary(const QList<Object3D*>& objects);
    QDialog* presentExportLibraries();
    // The new-library form, creating a library that holds `objects` (none: an empty library).
    QDialog* requestNewLibrary(const QList<Object3D*>& objects = {});

private:
    QDialog* showItemSheet(QDialog* sheet);

    QWidget* m_window;
    LibraryViewModel& m_viewModel;
    LibraryOperations& m_operations;
    QPointer<QDialog> m_activeSheet;
    QPointer<QDialog> m_newLibrarySheet;
    RemovalConfirmation* m_removal;
};
