/*
 * Shows a single catalogue object in its own window, switching a stacked layout between loading,
 * not-found and object pages. Showing the widget queues setUp, which starts a view model in the
 * background; its started signal leads to stateStarted, which connects refresh to the snapshot's
 * changes and runs it once. refresh looks the object up, builds the panes the first time it is
 * found, and updates title and selection. The inspector can be toggled at any stage, because the
 * choice lives in m_inspectorPresented and is applied to whichever widgets exist.
 */
#include "Viewer/ObjectViewerWindow.h"

#include "Defaults/UserDefaults.h"
#include "Messages/ErrorAlert.h"
#include "Messages/OperationNoticeBanner.h"
#include "ObjectPanel/MetadataPanelView.h"
#include "ObjectPanel/ObjectPaneParts.h"
#include "Preview/PaneMessageView.h"
#include "Preview/PreviewPane.h"
#include "Resources/AppResources.h"
#include "Shared/CommandRouter.h"
#include "Store/Object3D.h"
#include "Views/Symbols.h"

#include <QAction>
#include <QMainWindow>
#include <QProgressBar>
#include <QSplitter>
#include <QStackedLayout>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using AppResources::text;

ObjectViewerWindow::ObjectViewerWindow(const QString& objectID, const Environment& environment, ObjectPaneParts& parts,
                                       QMainWindow* window, QWidget* parent)
    : QWidget(parent), m_objectID(objectID), m_identifier(PersistentIdentifier::fromText(objectID)),
      m_environment(environment), m_parts(parts), m_window(window),
      m_stack(new QStackedLayout(this)), m_loading(new QWidget(this)), m_notFound(new PaneMessageView(this))
{
    Q_ASSERT(environment.modelContext && environment.insights && environment.services.defaults);
    setObjectName(QStringLiteral("objectViewer"));
    setMinimumSize(minimumContentSize);
    // The choice saved for this object wins; the setting's default applies when none was saved.
    const StoredSetting& visible = StoredSettings::objectWindowInspectorVisible;
    m_inspectorPresented = environment.services.defaults->boolValue(inspectorVisibleKey(objectID))
                               .value_or(visible.defaultValue().toBool());

    auto* loading = new QVBoxLayout(m_loading);
    loading->addStretch();
    auto* progress = new QProgressBar(m_loading);
    // A minimum and maximum of 0 make the bar a busy indicator without a percentage.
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

    // Made even without a window, because setInspectorPresented emits through it on a change
    // whether or not a toolbar exists.
    m_visibility = new PanelVisibility([this] { return m_inspectorPresented; }, [this] { toggleInspector(); }, this);
    if (m_window) {
        auto* toolbar = m_window->addToolBar(text("Inspecteur"));
        toolbar->setObjectName(QStringLiteral("objectViewer.toolbar"));
        toolbar->setMovable(false);
        m_inspectorAction = toolbar->addAction(Symbols::icon("sidebar.trailing"), text("Inspecteur"));
        m_inspectorAction->setObjectName(QStringLiteral("objectViewer.inspectorToggle"));
        m_inspectorAction->setCheckable(true);
        // setChecked() does not emit triggered, so updating the check mark in
        // setInspectorPresented cannot cause a second toggle.
        connect(m_inspectorAction, &QAction::triggered, this, [this] { toggleInspector(); });
        CommandRouter::publish(m_window, CommandRouter::inspectorVisibilityKey, m_visibility);
    }
    // The value equals the field, so nothing is saved or emitted; the call only brings the
    // action's check mark and tooltip in line.
    setInspectorPresented(m_inspectorPresented);
}

ObjectViewerWindow::~ObjectViewerWindow()
{
    // The panes go before the state they observe.
    delete m_objectPage;
    delete m_viewModel;
    delete m_starting;
}

QString ObjectViewerWindow::inspectorVisibleKey(const QString& objectID)
{
    // URL-safe Base64 keeps a slash in the identifier from adding a level to the key: "a/b"
    // becomes "YS9i", giving "objectViewer/YS9i/" followed by the setting's name.
    return QStringLiteral("objectViewer/") + QString::fromLatin1(objectID.toUtf8().toBase64(QByteArray::Base64UrlEncoding))
        + QLatin1Char('/') + StoredSettings::objectWindowInspectorVisible.name();
}

PreviewPane* ObjectViewerWindow::previewPane() const
{
    // Null until the object page is built, and also if the factory made a widget of another class.
    return qobject_cast<PreviewPane*>(m_preview);
}

MetadataPanelView* ObjectViewerWindow::inspector() const
{
    return qobject_cast<MetadataPanelView*>(m_inspector);
}

void ObjectViewerWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The set-up runs after the first frame, so the loading state is seen.
    QTimer::singleShot(0, this, &ObjectViewerWindow::setUp);
}

void ObjectViewerWindow::setUp()
{
    // A widget hidden and shown again queues another call, so a start that is under way or done
    // ends it here.
    if (m_viewModel || m_starting)
        return;
    const Environment& e = m_environment;
    m_starting = new LibraryViewModel(*e.modelContext, *e.insights, e.services, this);
    // The pointer leaves m_starting before it enters m_viewModel, so the destructor does not
    // delete the same object twice.
    connect(m_starting, &LibraryViewModel::started, this, [this] { stateStarted(std::exchange(m_starting, nullptr)); });
    // The catalogue is read off the GUI thread, as a catalogue window reads it.
    m_starting->startUpInBackground(e.seedExampleLibrary);
}

void ObjectViewerWindow::stateStarted(LibraryViewModel* state)
{
    m_viewModel = state;
    // From now on the state follows the catalogue; what was saved or merged while it read is in the read.
    m_parts.stateStarted(*state);
    ErrorAlert::attach(this, *state);
    connect(&state->snapshot(), &CatalogSnapshot::objectsChanged, this, &ObjectViewerWindow::refresh);
    // The signal only reports later changes; this direct call picks the first page.
    refresh();
}

void ObjectViewerWindow::refresh()
{
    // Looked up by its key, not by walking the catalogue: a reload of a large one stays cheap.
    Object3D* object = m_identifier ? m_viewModel->snapshot().objectsByID().value(*m_identifier) : nullptr;
    // Also reached when the object disappears while shown. The built page is kept, and a later
    // refresh that finds the object goes back to it.
    if (!object) {
        m_content = Content::notFound;
        m_stack->setCurrentWidget(m_notFound);
        return;
    }
    m_content = Content::object;
    if (!m_objectPage) {
        m_objectPage = new QWidget(this);
        auto* column = new QVBoxLayout(m_objectPage);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // What an action started here ends with ("Conversion terminée"…), as a catalogue
        // window's banner shows it.
        m_notice = new OperationNoticeBanner(m_objectPage);
        m_notice->follow(m_viewModel->status());
        column->addWidget(m_notice);
        m_split = new QSplitter(Qt::Horizontal, m_objectPage);
        m_preview = m_parts.makePreview(*m_viewModel, m_split);
        m_inspector = m_parts.makeInspector(*m_viewModel, m_split);
        m_split->addWidget(m_preview);
        m_split->addWidget(m_inspector);
        // Width gained by resizing goes to the preview, while the inspector keeps its own.
        m_split->setStretchFactor(0, 1);
        m_split->setStretchFactor(1, 0);
        m_split->setSizes({width() - MetadataPanelView::idealWidth, MetadataPanelView::idealWidth});
        column->addWidget(m_split, 1);
        m_stack->addWidget(m_objectPage);
        // Needed again because the constructor's call came before the inspector existed: a choice
        // to hide it takes effect on the new pane here.
        setInspectorPresented(m_inspectorPresented);
    }
    m_stack->setCurrentWidget(m_objectPage);
    if (m_window)
        m_window->setWindowTitle(object->name());
    // A refresh that finds the same object leaves the selection alone. m_selected is a QPointer
    // and turns null when its object is destroyed, so a new object at the same address still
    // counts as different.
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
    // Compared before the assignment: only a real change is stored and signalled, while the
    // widgets are updated on each call.
    const bool changed = presented != m_inspectorPresented;
    m_inspectorPresented = presented;
    if (changed)
        m_environment.services.defaults->setValue(inspectorVisibleKey(m_objectID), presented);
    if (m_inspector)
        m_inspector->setVisible(presented);
    if (m_inspectorAction) {
        m_inspectorAction->setChecked(presented);
        m_inspectorAction->setToolTip(presented ? text("Masquer l'inspecteur") : text("Afficher l'inspecteur"));
    }
    if (changed)
        emit m_visibility->changed();
}
