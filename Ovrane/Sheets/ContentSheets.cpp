/*
 * Builds the window's sheets on request and keeps weak pointers to those on show. The assignment
 * and export sheets share one slot, so showing either closes what was there; the new-library sheet
 * is tracked apart and does not displace them.
 */
#include "Sheets/ContentSheets.h"

#include "Catalog/LibraryOperations.h"
#include "Shared/LiveRecords.h"
#include "Sheets/ExportLibrariesSheet.h"
#include "Sheets/LibraryAssignmentSheet.h"
#include "Sheets/NewLibraryForm.h"
#include "Sheets/RemovalConfirmation.h"
#include "Store/Object3D.h"

ContentSheets::ContentSheets(QWidget* window, LibraryViewModel& viewModel, LibraryOperations& operations,
                             ProtectiveCopier backups)
    : QObject(window), m_window(window), m_viewModel(viewModel), m_operations(operations),
      m_removal(new RemovalConfirmation(window, viewModel, operations, std::move(backups)))
{
}

QDialog* ContentSheets::showItemSheet(QDialog* sheet)
{
    // One item sheet at a time: a new one replaces the one shown.
    if (m_activeSheet)
        m_activeSheet->close();
    // The old sheet has to be closed before this line, which overwrites the pointer to it. The
    // QPointer turns null by itself once a sheet is deleted.
    m_activeSheet = sheet;
    sheet->open();
    return sheet;
}

QDialog* ContentSheets::presentAssignLibrary(const QList<Object3D*>& objects)
{
    if (objects.isEmpty())
        return nullptr;
    return showItemSheet(new LibraryAssignmentSheet(m_viewModel, m_operations, objects, {}, m_window));
}

QDialog* ContentSheets::presentExportLibraries()
{
    return showItemSheet(new ExportLibrariesSheet(m_viewModel, m_operations, m_window));
}

QDialog* ContentSheets::requestNewLibrary(const QList<Object3D*>& objects)
{
    LibraryOperations* operations = &m_operations;
    m_newLibrarySheet = NewLibrarySheet::present(m_window, static_cast<int>(objects.size()),
                                                 [operations, guarded = LiveRecords::guard(objects)](const QString& name) {
                                                     // The objects are guarded when the sheet opens and
                                                     // resolved when a name arrives, since they may be
                                                     // deleted in between.
                                                     operations->createLibrary(name, LiveRecords::alive(guarded));
                                                 });
    return m_newLibrarySheet;
}
