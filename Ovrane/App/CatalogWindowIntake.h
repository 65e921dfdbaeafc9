#pragma once

#include "Catalog/ProtectiveCopier.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class AppController;
class ContentSheets;
class FileIntake;
class ImportRuns;
class LibraryOperations;
class LibraryViewModel;
class OnboardingView;
class QMainWindow;
class QWidget;
class SidebarLibraryActions;

// Everything of this module one catalogue window holds, wired to the application: the
// window's minimum size, its file intake (panels, drops on the window, files opened from
// outside drained when they are announced and once the state is there), its sheets, its
// import runs, the sidebar's library actions and the welcome. Made when the window is made;
// the catalogue state comes later through attachState. Held by the window's
// CatalogWindowAssembly, which connects the window's requests to it.
class CatalogWindowIntake : public QObject {
    Q_OBJECT
public:
    CatalogWindowIntake(QMainWindow* window, AppController& controller);
    ~CatalogWindowIntake() override;

    // The window's catalogue state and its operations: imports may start, and what waits in
    // the pending list is drained. Once per window; a second call does nothing.
    void attachState(LibraryViewModel& viewModel, LibraryOperations& operations);
    bool hasState() const { return m_viewModel && m_operations; }

    FileIntake& intake() const { return *m_intake; }
    // Null until the state is attached.
    ContentSheets* sheets() const { return m_sheets; }
    ImportRuns* runs() const { return m_runs; }
    // The library actions of the window's sidebar (made on first use, once the state is there).
    SidebarLibraryActions* sidebarActions(QWidget* sidebar);
    // The welcome for this window; `continueAction` ends it.
    OnboardingView* makeWelcome(std::function<void()> continueAction, QWidget* parent);

private:
    QMainWindow* m_window;
    AppController& m_controller;
    ProtectiveCopier m_backups;
    FileIntake* m_intake;
    QPointer<LibraryViewModel> m_viewModel;
    LibraryOperations* m_operations = nullptr;
    ContentSheets* m_sheets = nullptr;
    ImportRuns* m_runs = nullptr;
    SidebarLibraryActions* m_sidebarActions = nullptr;
};
