#include "Viewer/ObjectViewerWindow.h"

#include "Catalog/LibraryViewModel.h"
#include "ObjectPanel/MetadataPanelView.h"
#include "Preview/PaneMessageView.h"
#include "Preview/PreviewPane.h"
#include "Resources/AppResources.h"
#include "Services/FileAnalyzers.h"
#include "Services/ObjectAnalysisService.h"
#include "Shared/CommandRouter.h"
#include "Shared/NotificationHub.h"
#include "Store/Object3D.h"
#include "Views/Symbols.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QSettings>
#include <QSplitter>
#include <QStackedLayout>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

using AppResources::text;

QString storageKey(const QString& objectID)
{
    return QStringLiteral("objectViewer/") + QString::fromLatin1(objectID.toUtf8().toBase64(QByteArray::Base64UrlEncoding))
        + QLatin1Char('/') + QLatin1String(ObjectViewerWindow::inspectorVisibleKey);
}

} // namespace

ObjectViewerWindow::ObjectViewerWindow(const QString& objectID, const Environment& environment, QMainWindow* window,
                                       QWidget* parent)
    : QWidget(parent), m_objectID(objectID), m_environment(environment), m_window(window),
      m_stack(new QStackedLayout(this)), m_loading(new QWidget(this)), m_notFound(new PaneMessageView(this))
{
    setObjectName(QStringLiteral("objectViewer"));
    setMinimumSize(minimumContentSize);
    m_inspectorPresented = QSettings().value(storageKey(objectID), true).toBool();

    auto* loading = new QVBoxLayout(m_loading);
    loading->addStretch();
    auto* progress = new QProgressBar(m_loading);
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(160);
    progress->setAccessibleName(text("Chargement…"));
    loading->addWidget(progress, 0, Qt::AlignHCenter);
    loading->addStretch();
    m_stack->addWidget(m_loading);
    m_notFound->setMessage("questionmark.folder", text("Objet introuvable"),
                           text("Cet objet a peut-être été retiré du catalogue depuis une autre fenêtre."));
    m_stack->addWidget(m_notFound);

    m_visibility = new PanelVisibility([this] { return m_inspectorPresented; }, [this] { toggleInspector(); }, this);
    if (m_window) {
        auto* toolbar = m_window->addToolBar(text("Inspecteur"));
        toolbar->setObjectName(QStringLiteral("objectViewer.toolbar"));
        toolbar->setMovable(false);
        m_inspectorAction = toolbar->addAction(Symbols::icon("sidebar.trailing"), text("Inspecteur"));
        m_inspectorAction->setObjectName(QStringLiteral("objectViewer.inspectorToggle"));
        m_inspectorAction->setCheckable(true);
        connect(m_inspectorAction, &QAction::triggered, this, [this] { toggleInspector(); });
        CommandRouter::publish(m_window, CommandRouter::inspectorVisibilityKey, m_visibility);
    }

    // The same reload answers the three notifications, once the state exists.
    NotificationHub& hub = NotificationHub::shared();
    for (auto signal : {&NotificationHub::catalogDidChange, &NotificationHub::backupDidRestore, &NotificationHub::cloudChangesLanded})
        connect(&hub, signal, this, &ObjectViewerWindow::reloadLists);
    connect(&hub, &NotificationHub::cloudDidImport, this, &ObjectViewerWindow::reloadLists);
    setInspectorPresented(m_inspectorPresented);
}

ObjectViewerWindow::~ObjectViewerWindow()
{
    // The panes go before the state they observe.
    delete m_split;
}

void ObjectViewerWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The set-up runs after the first frame, so the loading state is seen.
    QTimer::singleShot(0, this, &ObjectViewerWindow::setUp);
}

void ObjectViewerWindow::setUp()
{
    if (m_viewModel)
        return;
    const Environment& e = m_environment;
    if (!e.analyzers)
        m_ownAnalyzers = std::make_unique<FileAnalyzers>(e.defaults);
    FileAnalyzing& analyzers = e.analyzers ? *e.analyzers : *m_ownAnalyzers;
    auto state = std::make_unique<LibraryViewModel>(
        *e.modelContext, *e.insights,
        LibraryViewModel::Services{e.searchIndex, e.thumbnails, e.deviceFiles, e.undoManager, e.defaults, e.cloudStorage});
    m_analysis = new ObjectAnalysisService(*e.insights, analyzers, *e.deviceFiles,
                                           ObjectAnalysisService::defaultAnalysisDelay, AnalysisClock::system(),
                                           state.get());
    emit stateBuilt(*state, *m_analysis);
    state->startUp(e.seedExampleLibrary);
    // The first 3MF packages' details are read ahead, as in a catalogue window.
    state->background().scheduleThreeMFPrefetch(prefetchLimit);
    m_viewModel = std::move(state);
    connect(&m_viewModel.get()->snapshot(), &CatalogSnapshot::objectsChanged, this, &ObjectViewerWindow::refresh);
    refresh();
}

void ObjectViewerWindow::reloadLists()
{
    if (!m_viewModel)
        return;
    m_viewModel->snapshot().reloadObjects();
    m_viewModel->snapshot().reloadLibraries();
    m_viewModel->snapshot().reloadTags();
    refresh();
}

void ObjectViewerWindow::refresh()
{
    Object3D* object = nullptr;
    for (Object3D* candidate : m_viewModel->snapshot().objects())
        if (candidate->persistentModelID().toText() == m_objectID) {
            object = candidate;
            break;
        }
    if (!object) {
        m_content = Content::notFound;
        m_stack->setCurrentWidget(m_notFound);
        return;
    }
    m_content = Content::object;
    if (!m_split) {
        m_split = new QSplitter(Qt::Horizontal, this);
        m_preview = new PreviewPane(*m_viewModel, *m_analysis, m_environment.reviewPrompt, m_split);
        m_inspector = new MetadataPanelView(*m_viewModel, *m_analysis, m_split);
        emit inspectorMade(*m_inspector);
        m_split->addWidget(m_preview);
        m_split->addWidget(m_inspector);
        m_split->setStretchFactor(0, 1);
        m_split->setStretchFactor(1, 0);
        m_split->setSizes({width() - MetadataPanelView::idealWidth, MetadataPanelView::idealWidth});
        m_stack->addWidget(m_split);
        setInspectorPresented(m_inspectorPresented);
    }
    m_stack->setCurrentWidget(m_split);
    if (m_window)
        m_window->setWindowTitle(object->name());
    if (m_selected != object) {
        // The window's selection is its object.
        m_selected = object;
        const PersistentIdentifier identifier = object->persistentModelID();
        m_viewModel->selection().setSelectedObjectIDs({identifier});
        m_viewModel->selection().setSelectedObject(object);
        m_viewModel->selection().setLastSelectionAnchor(identifier);
    }
}

void ObjectViewerWindow::setInspectorPresented(bool presented)
{
    const bool changed = presented != m_inspectorPresented;
    m_inspectorPresented = presented;
    if (changed)
        QSettings().setValue(storageKey(m_objectID), presented);
    if (m_inspector)
        m_inspector->setVisible(presented);
    if (m_inspectorAction) {
        m_inspectorAction->setChecked(presented);
        m_inspectorAction->setToolTip(presented ? text("Masquer l'inspecteur") : text("Afficher l'inspecteur"));
    }
    if (changed)
        emit m_visibility->changed();
}
