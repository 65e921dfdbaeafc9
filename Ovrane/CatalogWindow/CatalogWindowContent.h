#pragma once

#include "CatalogWindow/CatalogSceneStorage.h"
#include "CatalogWindow/CatalogWindowEnvironment.h"

#include <QPointer>
#include <QStackedWidget>

class AutomaticBackups;
class CatalogGridView;
class QMainWindow;
class QSplitter;
class SidebarView;

// The content of a main catalogue window: the first-run welcome, a progress indicator while
// the window's catalogue state is built, then the catalogue: the store banner over a splitter
// of the sidebar, the grid, the preview and the inspector. It builds and owns the window's
// `LibraryViewModel`, keeps the window's navigation in its scene storage and gives the window
// its minimum size. The application connects to its signals, and to its grid's and sidebar's
// once `catalogueBuilt` is emitted.
class CatalogWindowContent : public QStackedWidget {
    Q_OBJECT
public:
    static constexpr QSize minimumSize{1100, 650};
    static constexpr QSize recoverySize{1200, 760};
    // Column widths: minimum, ideal, maximum (0: none).
    static constexpr int sidebarWidths[3] = {180, 220, 300};
    static constexpr int gridWidths[3] = {280, 420, 0};
    static constexpr int inspectorWidths[3] = {260, 300, 380};
    // Below this width the preview cannot show a model and its toolbar's labels whole.
    static constexpr int comfortablePreviewWidth = 320;
    // The state is built once the progress indicator is painted, or this long after the
    // content was made when it is not (a window not shown yet).
    static constexpr int unpaintedStartDelayMilliseconds = 1000;

    // The first widths of the sidebar, grid, preview and inspector sharing `total` pixels: the side columns at their ideal widths, or at their minimum ones while the preview
    // would otherwise stay under its comfortable width; the grid at least its ideal width (two
    // columns of cells) and 55 % of what it shares with the preview, which takes the rest.
    static QList<int> initialColumnWidths(int total);

    CatalogWindowContent(CatalogWindowEnvironment environment, QMainWindow* window);
    ~CatalogWindowContent() override;

    enum class Page { welcome, loading, catalogue };
    Page page() const;
    // The window's catalogue state (null until built).
    LibraryViewModel* viewModel() const { return m_viewModel; }
    CatalogGridView* grid() const { return m_grid; }
    SidebarView* sidebar() const { return m_sidebar; }
    QWidget* previewColumn() const { return m_preview; }
    QWidget* inspectorColumn() const { return m_inspector; }
    QWidget* storeBanner() const { return m_storeBanner; }
    // The notice saying where automatic copies go; none without a backup coordinator.
    QWidget* backupNotice() const { return m_backupNotice; }
    QSplitter* splitter() const { return m_splitter; }
    const CatalogSceneStorage& scene() const { return m_scene; }

    bool isInspectorPresented() const { return m_isInspectorPresented; }
    void setInspectorPresented(bool presented);
    // Hides or shows the sidebar column; it comes back at the width it had when hidden.
    bool isSidebarPresented() const { return m_isSidebarPresented; }
    void setSidebarPresented(bool presented);
    // Builds the state when it is not yet built, then restores the inspector and imports what
    // waits from outside. Runs first after the progress indicator's first frame, then each
    // time the content is shown; tests may call it at once. With the objects fetched in the
    // background, the state is built when they are in and the rest follows then.
    void prepareWindow();
    // Gives a window its minimum size, and the recovery size when it is smaller.
    static void applyMinimumSize(QWidget* window);

signals:
    // The state and the catalogue's columns are built (once).
    void catalogueBuilt();
    // The window was prepared with its state (each time it is shown): files opened from
    // outside that wait are imported now.
    void prepared();
    // The store banner's buttons and the backup notice's link.
    void databaseSettingsRequested();
    void relaunchRequested();
    void backupSettingsRequested();
    // The inspector or the sidebar was shown or hidden (by the window's commands or when the
    // window's scene is restored).
    void inspectorPresentedChanged(bool presented);
    void sidebarPresentedChanged(bool presented);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool hasSeenWelcome() const;
    void updatePage();
    void buildCatalogue();
    // Takes the started state: restores the window's navigation and builds the catalogue.
    void adoptViewModel(LibraryViewModel* viewModel);
    void finishPreparing();

    CatalogWindowEnvironment m_environment;
    QPointer<QMainWindow> m_window;
    CatalogSceneStorage m_scene;
    LibraryViewModel* m_viewModel = nullptr;
    LibraryViewModel* m_starting = nullptr; // the state while its objects are fetched
    bool m_isInspectorPresented = true;
    bool m_isSidebarPresented = true;
    int m_sidebarWidth = sidebarWidths[1]; // the width the sidebar comes back with
    QWidget* m_welcome = nullptr;
    bool m_welcomeHasState = false;
    QWidget* m_loading = nullptr;
    QWidget* m_catalogue = nullptr;
    QWidget* m_storeBanner = nullptr;
    QWidget* m_backupNotice = nullptr;
    QSplitter* m_splitter = nullptr;
    SidebarView* m_sidebar = nullptr;
    CatalogGridView* m_grid = nullptr;
    QWidget* m_preview = nullptr;
    QWidget* m_inspector = nullptr;
    AutomaticBackups* m_backups = nullptr;
    bool m_preparing = false;
    bool m_startScheduled = false;
};
