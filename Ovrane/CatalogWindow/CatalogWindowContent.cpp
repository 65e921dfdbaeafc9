/*
 * Takes a window from its progress page or welcome to the built catalogue. The first paint, or a
 * timer, calls `prepareWindow`, which starts a view model; `adoptViewModel` then restores the
 * navigation and has the columns built, and `finishPreparing` applies the stored visibility of the
 * side columns. `updatePage` alone picks the page, from the welcome setting and from what is built
 * so far. `m_viewModel` stays null until the state has started, `m_starting` holds it during a
 * background start, and `m_preparing` stops nested calls. Later changes of navigation and columns
 * are written to `m_scene`.
 */
#include "CatalogWindow/CatalogWindowContent.h"

#include "Backup/AutomaticBackups.h"
#include "Backup/BackupCoordinator.h"
#include "CatalogWindow/CatalogGridView.h"
#include "CatalogWindow/CatalogWindowParts.h"
#include "CatalogWindow/EmptyStateView.h"
#include "Messages/ErrorAlert.h"
#include "CatalogWindow/SidebarView.h"
#include "CatalogWindow/StoreStatusBanner.h"
#include "Defaults/UserDefaults.h"
#include "Resources/AppResources.h"
#include "Session/SystemEvents.h"
#include "Shared/CatalogUndo.h"
#include "Shared/UndoTracking.h"
#include "Store/Object3D.h"
#include "Views/BackupDestinationNotice.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using AppResources::text;

// The welcome shown until the onboarding brings its own: the name and one button.
QWidget* plainWelcome(std::function<void()> continueAction, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(12);
    auto* title = new QLabel(text("Bienvenue dans Ovrane"), page);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.8);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    auto* tagline = new QLabel(text("Le catalogue de vos modèles 3D, là où ils se trouvent."), page);
    tagline->setAlignment(Qt::AlignCenter);
    auto* button = new QPushButton(text("Continuer"), page);
    button->setObjectName(QStringLiteral("welcome.continue"));
    button->setDefault(true);
    // The page is the connection's context, so the stored action goes away with it when
    // `updatePage` replaces the welcome.
    QObject::connect(button, &QPushButton::clicked, page, [continueAction = std::move(continueAction)] { continueAction(); });
    column->addWidget(title);
    column->addWidget(tagline);
    column->addSpacing(8);
    column->addWidget(button, 0, Qt::AlignHCenter);
    return page;
}

void setWidths(QWidget* widget, const int widths[3])
{
    // The ideal width, at index 1, is not applied here: `initialColumnWidths` uses it. A maximum
    // of 0 leaves Qt's own limit, as for the grid.
    widget->setMinimumWidth(widths[0]);
    if (widths[2] > 0)
        widget->setMaximumWidth(widths[2]);
}

} // namespace

// `m_scene` is claimed through `m_environment`, because the parameter has been moved from by then;
// this relies on `m_environment` being declared before `m_scene`.
CatalogWindowContent::CatalogWindowContent(CatalogWindowEnvironment environment, QMainWindow* window)
    : QStackedWidget(window), m_environment(std::move(environment)), m_window(window),
      m_scene(CatalogSceneStorage::claim(*m_environment.defaults))
{
    setObjectName(QStringLiteral("catalog.window"));
    auto* loading = new QWidget(this);
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->setAlignment(Qt::AlignCenter);
    auto* bar = new QProgressBar(loading);
    // An empty range makes Qt draw a busy indicator, as no progress figure is known.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(160);
    bar->setAccessibleName(text("Chargement…"));
    loadingColumn->addWidget(bar);
    m_loading = loading;
    addWidget(m_loading);

    if (window) {
        applyMinimumSize(window);
        // The close event goes to the window and not to this child widget, so `eventFilter` has to
        // watch for it.
        window->installEventFilter(this);
    }
    connect(m_environment.defaults, &UserDefaults::valueChanged, this, [this](const QString& key) {
        // The welcome's button only writes this setting; the page changes here, so every content
        // watching the same defaults leaves its welcome together.
        if (key == QLatin1String(CatalogWindowEnvironment::hasSeenWelcomeKey)) {
            updatePage();
            if (m_backups)
                m_backups->setCanAsk(hasSeenWelcome());
        }
    });
    if (m_environment.backups) {
        m_backups = new AutomaticBackups(m_environment.backups, *m_environment.defaults, new SystemEvents, this);
        m_backups->start(hasSeenWelcome());
    }
    updatePage();
    // The first frame shows the progress indicator (or the welcome); the state is built next,
    // once that frame is painted: a zero timer alone runs before the window is first exposed,
    // and the whole fetch then passed before anything was on screen. A window kept from
    // painting (hidden, minimised) builds it a moment later all the same.
    m_loading->installEventFilter(this);
    // While the welcome is the current page, the progress page gets no paint event to start from,
    // so the work is queued directly.
    if (!hasSeenWelcome())
        QTimer::singleShot(0, this, &CatalogWindowContent::prepareWindow);
    else
        QTimer::singleShot(unpaintedStartDelayMilliseconds, this, [this] {
            // The first paint may have begun the work before this timer fires; a second view model
            // must not be made then.
            if (!m_viewModel && !m_starting)
                prepareWindow();
        });
}

CatalogWindowContent::~CatalogWindowContent() = default;

void CatalogWindowContent::applyMinimumSize(QWidget* window)
{
    // Measured before the minimum is set, since `setMinimumSize` enlarges a smaller window at once
    // and the test would then always fail.
    const bool tooSmall = window->width() < minimumSize.width() || window->height() < minimumSize.height();
    window->setMinimumSize(minimumSize);
    if (tooSmall) {
        QSize size = recoverySize;
        // The minimum wins over the screen: with 1280×720 available the window gets 1200×720, with
        // 1024×600 it gets 1100×650.
        if (QScreen* screen = window->screen())
            size = size.boundedTo(screen->availableGeometry().size()).expandedTo(minimumSize);
        window->resize(size);
    }
}

bool CatalogWindowContent::hasSeenWelcome() const
{
    return m_environment.defaults->boolValue(QLatin1String(CatalogWindowEnvironment::hasSeenWelcomeKey)).value_or(false);
}

CatalogWindowContent::Page CatalogWindowContent::page() const
{
    if (m_welcome && currentWidget() == m_welcome)
        return Page::welcome;
    if (m_catalogue && currentWidget() == m_catalogue)
        return Page::catalogue;
    return Page::loading;
}

void CatalogWindowContent::updatePage()
{
    // The welcome goes before everything else, even a catalogue already built behind it.
    if (!hasSeenWelcome()) {
        // The welcome is rebuilt once the state exists, so its import can use it.
        if (!m_welcome || (m_viewModel && !m_welcomeHasState)) {
            // Deleted by the event loop and not at once, so code of the old page still on the call
            // stack can finish. The new page becomes current before that.
            if (m_welcome)
                m_welcome->deleteLater();
            UserDefaults* defaults = m_environment.defaults;
            auto continueAction = [defaults] {
                defaults->setValue(QLatin1String(CatalogWindowEnvironment::hasSeenWelcomeKey), true);
            };
            m_welcome = m_environment.parts ? m_environment.parts->makeWelcome(m_viewModel, continueAction, this)
                                            : plainWelcome(continueAction, this);
            // Once a welcome has been made with the state, the condition above no longer holds, so
            // it is replaced at most once.
            m_welcomeHasState = m_viewModel != nullptr;
            addWidget(m_welcome);
        }
        setCurrentWidget(m_welcome);
    } else if (!m_viewModel || !m_catalogue) {
        setCurrentWidget(m_loading);
    } else {
        setCurrentWidget(m_catalogue);
    }
}

void CatalogWindowContent::showEvent(QShowEvent* event)
{
    QStackedWidget::showEvent(event);
    // The first showing does nothing here: building is left to the paint or the timer, so that the
    // progress page gets on screen. Later showings only repeat `finishPreparing`.
    if (m_viewModel)
        prepareWindow();
}

void CatalogWindowContent::prepareWindow()
{
    // Signals sent while preparing can lead back here, and a background start finishes by itself
    // through `started`; in both cases a second run would build a second state or catalogue.
    if (m_preparing || m_starting)
        return;
    if (!m_viewModel) {
        auto* viewModel = new LibraryViewModel(*m_environment.modelContext, *m_environment.insights,
                                               m_environment.services, this);
        if (m_environment.loadsObjectsInBackground) {
            // The progress page stays (the GUI thread free to draw it) until the objects are in:
            // an empty catalogue is never shown for a store that is not empty.
            m_starting = viewModel;
            connect(viewModel, &LibraryViewModel::started, this, [this] {
                m_preparing = true;
                // `adoptViewModel` sets `m_viewModel` before `m_starting` is cleared. The two are
                // thus never both null in between, which `eventFilter` and the timer would take
                // for a state not yet begun.
                adoptViewModel(m_starting);
                m_starting = nullptr;
                finishPreparing();
            });
            viewModel->startUpInBackground(m_environment.seedExampleLibrary);
            return;
        }
        // Set before `startUp`, because `m_viewModel` and `m_starting` are both still null during
        // that call and nothing else would stop a nested one.
        m_preparing = true;
        viewModel->startUp(m_environment.seedExampleLibrary);
        adoptViewModel(viewModel);
    }
    m_preparing = true;
    finishPreparing();
}

void CatalogWindowContent::adoptViewModel(LibraryViewModel* viewModel)
{
    const std::optional<QString> pending = m_environment.takePendingOpenObjectIdentifier
                                               ? m_environment.takePendingOpenObjectIdentifier()
                                               : std::nullopt;
    // Restored before `buildCatalogue` connects the snapshot to `m_scene`, so the values just read
    // are not written back through those connections, and the columns are built on the restored
    // navigation.
    viewModel->restoreWindowState(m_scene.sidebarSelection(), pending, m_scene.searchText());
    m_viewModel = viewModel;
    // From now on the state follows the catalogue's changes, as every window's does.
    if (m_environment.parts)
        m_environment.parts->stateStarted(*viewModel);
    // `buildCatalogue` reads `m_viewModel`, so that is set first. The page is chosen once the
    // columns exist, and the signal comes last so that its receivers find the grid and the
    // sidebar.
    buildCatalogue();
    updatePage();
    emit catalogueBuilt();
}

void CatalogWindowContent::finishPreparing()
{
    setInspectorPresented(m_scene.inspectorVisible());
    setSidebarPresented(m_scene.sidebarVisible());
    emit prepared();
    // Cleared after `prepared` is emitted, so a receiver that calls `prepareWindow` returns at
    // once instead of emitting the signal again.
    m_preparing = false;
}

void CatalogWindowContent::buildCatalogue()
{
    LibraryViewModel& viewModel = *m_viewModel;
    m_catalogue = new QWidget(this);
    auto* column = new QVBoxLayout(m_catalogue);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!m_environment.isUITesting && (m_environment.isStoreDegraded || m_environment.storeProblem.concernsTheStoreFile())) {
        StoreProblem problem = m_environment.storeProblem;
        // A store can be marked degraded with no problem recorded; the banner's copy then gets a
        // kind to report, while the environment's value stays as it was.
        if (problem.kind == StoreProblem::Kind::none)
            problem.kind = StoreProblem::Kind::cloudUnavailable;
        // Both buttons lead to the database settings, where the catalogue can start again from
        // a new store when the store file did not open.
        m_storeBanner = new StoreStatusBanner(problem, m_environment.isStoreInMemory, [this] { emit databaseSettingsRequested(); },
                                              [this] { emit relaunchRequested(); }, m_catalogue);
        column->addWidget(m_storeBanner);
    }
    if (m_backups && m_environment.backups) {
        // Where the copies go, said once the welcome was passed without choosing: shown until
        // the user acknowledges it or picks a folder.
        auto* notice = new BackupDestinationNotice(m_environment.backups->destination(), m_catalogue);
        column->addWidget(notice);
        const auto update = [this, notice] { notice->setVisible(m_backups->isNoticeVisible()); };
        connect(m_backups, &AutomaticBackups::noticeVisibleChanged, notice, update);
        connect(notice, &BackupDestinationNotice::dismissed, m_backups, &AutomaticBackups::dismissNotice);
        connect(notice, &BackupDestinationNotice::settingsRequested, this, &CatalogWindowContent::backupSettingsRequested);
        // Sets the first visibility by hand, as the connected signal only reports later changes.
        update();
        m_backupNotice = notice;
    }
    m_splitter = new QSplitter(Qt::Horizontal, m_catalogue);
    // Dragging a handle stops at a column's minimum width; a column disappears only by being
    // hidden.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    m_sidebar = new SidebarView(viewModel, m_splitter);
    setWidths(m_sidebar, sidebarWidths);
    m_grid = new CatalogGridView(viewModel, m_splitter);
    m_grid->setOffersImport(m_environment.offersImport);
    setWidths(m_grid, gridWidths);
    m_preview = m_environment.parts
                    ? m_environment.parts->makePreview(viewModel, m_splitter)
                    : new EmptyStateView(QStringLiteral("square.stack.3d.up.slash"), text("Aucune sélection"),
                                         text("Choisissez un objet dans la grille pour afficher son aperçu."), m_splitter);
    m_preview->setObjectName(QStringLiteral("preview.column"));
    // `initialColumnWidths` uses the same 200 as its floor, and `setSidebarPresented` reads it
    // back as the limit when taking room from the preview. Change them together.
    m_preview->setMinimumWidth(200);
    m_inspector = m_environment.parts
                      ? m_environment.parts->makeInspector(viewModel, m_splitter)
                      : new EmptyStateView(QStringLiteral("info.circle"), text("Aucune sélection"),
                                           text("Choisissez un objet pour afficher et modifier ses informations."),
                                           m_splitter);
    m_inspector->setObjectName(QStringLiteral("inspector.column"));
    setWidths(m_inspector, inspectorWidths);
    // The order counts: the stretch factors, the list of first widths and `setSidebarPresented`
    // all address the columns by index, from 0 for the sidebar to 3 for the inspector.
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_grid);
    m_splitter->addWidget(m_preview);
    m_splitter->addWidget(m_inspector);
    // When the window is resized, the grid and the preview share the change and the side columns
    // keep their widths.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setStretchFactor(2, 1);
    m_splitter->setStretchFactor(3, 0);
    // The content may not be laid out yet, so its width is taken as at least 1200; less three
    // handles of one pixel, at least 1197 is shared out.
    const QList<int> widths = initialColumnWidths(std::max(width(), recoverySize.width()) - 3 * m_splitter->handleWidth());
    m_sidebarWidth = widths[0];
    m_splitter->setSizes(widths);
    column->addWidget(m_splitter, 1);
    addWidget(m_catalogue);

    // The navigation follows the state into the scene storage.
    connect(&viewModel.snapshot(), &CatalogSnapshot::selectedSidebarItemChanged, this,
            [this] { m_scene.setSidebarSelection(m_viewModel->snapshot().selectedSidebarItem().jsonString()); });
    connect(&viewModel.snapshot(), &CatalogSnapshot::searchTextChanged, this,
            [this] { m_scene.setSearchText(m_viewModel->snapshot().searchText()); });
    ErrorAlert::attach(this, viewModel);
    if (m_environment.undo) {
        // A weak pointer, so that a reload asked for after the view model is gone does nothing.
        QPointer<LibraryViewModel> state(&viewModel);
        UndoTracking::track(*m_environment.undo, &viewModel, [state] {
            if (state)
                state->snapshot().reloadAll();
        });
    }
}

QList<int> CatalogWindowContent::initialColumnWidths(int total)
{
    // The ideal widths need 220 + 300 + 420 + 320 = 1260 pixels. With 1197 the side columns fall
    // to 180 and 260, leaving 757: 55 % is 416, so the grid takes its ideal 420 and the preview
    // 337. With 1597 they keep 220 and 300, and the grid gets 592 of 1077, the preview 485.
    const bool roomy = total - sidebarWidths[1] - inspectorWidths[1] - gridWidths[1] >= comfortablePreviewWidth;
    const int sidebar = roomy ? sidebarWidths[1] : sidebarWidths[0];
    const int inspector = roomy ? inspectorWidths[1] : inspectorWidths[0];
    const int shared = total - sidebar - inspector;
    const int grid = std::max({gridWidths[1], shared * 55 / 100, gridWidths[0]});
    return {sidebar, grid, std::max(200, shared - grid), inspector};
}

void CatalogWindowContent::setInspectorPresented(bool presented)
{
    const bool changed = presented != m_isInspectorPresented;
    m_isInspectorPresented = presented;
    // Outside the test for a change, so that a column built after the flag was set is still
    // brought into line with it. Before the columns exist, the choice is only recorded, and
    // `finishPreparing` reads it back from `m_scene`.
    if (m_inspector)
        m_inspector->setVisible(presented);
    if (changed) {
        m_scene.setInspectorVisible(presented);
        emit inspectorPresentedChanged(presented);
    }
}

void CatalogWindowContent::setSidebarPresented(bool presented)
{
    const bool changed = presented != m_isSidebarPresented;
    m_isSidebarPresented = presented;
    if (changed) {
        m_scene.setSidebarVisible(presented);
        emit sidebarPresentedChanged(presented);
    }
    // `isHidden` tells whether the column itself was hidden, whereas `isVisible` would also be
    // false while the whole window is not shown.
    if (!m_sidebar || presented == !m_sidebar->isHidden())
        return;
    if (!presented) {
        // A column never laid out yet reports no width: it keeps the one it would come back with.
        if (const int width = m_splitter->sizes().value(0); width >= sidebarWidths[0])
            m_sidebarWidth = width;
        m_sidebar->hide();
        return;
    }
    // The sidebar takes its width back from the grid, then from the preview, never below
    // their minimum widths; the inspector keeps its own. A sidebar hidden a moment ago may
    // still hold its room (the splitter lays out later): that room is its own again.
    QList<int> sizes = m_splitter->sizes();
    m_sidebar->show();
    // With 220 to restore and sizes 0, 440, 500, 260, the grid gives 160 and stops at its minimum
    // of 280, the preview gives the other 60, and the result is 220, 280, 440, 260.
    int wanted = m_sidebarWidth - sizes[0];
    // The sidebar holds more than it should come back with: at 250 for 220, the spare 30 goes to
    // the grid and nothing is taken below.
    if (wanted < 0) {
        sizes[1] -= wanted;
        wanted = 0;
    }
    for (int column : {1, 2}) {
        // A column already under its minimum gives nothing, since the clamp turns the negative
        // difference into 0.
        const int taken = std::clamp(sizes[column] - m_splitter->widget(column)->minimumWidth(), 0, wanted);
        sizes[column] -= taken;
        wanted -= taken;
    }
    // Whatever the two columns could not give is missing from the sidebar, so the sizes still add
    // up to the same total.
    sizes[0] = m_sidebarWidth - wanted;
    m_splitter->setSizes(sizes);
}

bool CatalogWindowContent::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_loading && event->type() == QEvent::Paint && !m_viewModel && !m_starting && !m_startScheduled) {
        // Painted now, on screen once this turn of the event loop has flushed it.
        m_startScheduled = true;
        QTimer::singleShot(0, this, &CatalogWindowContent::prepareWindow);
    }
    if (watched == m_window && event->type() == QEvent::Close) {
        // Without the hook, a close counts as closing this window alone. The scene is released
        // only then; on quitting it stays claimed.
        const bool quitting = m_environment.isQuitting && m_environment.isQuitting();
        if (!quitting)
            m_scene.release();
    }
    // Events are only observed here and still reach the widget they were sent to.
    return QStackedWidget::eventFilter(watched, event);
}
