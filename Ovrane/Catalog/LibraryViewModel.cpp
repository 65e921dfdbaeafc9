#include "Catalog/LibraryViewModel.h"

#include "Services/SearchIndexing.h"
#include "Shared/AppError.h"
#include "Shared/CatalogUndo.h"
#include "Store/Object3D.h"

#include <QTimer>

#include <algorithm>

LibraryViewModel::LibraryViewModel(ModelContext& modelContext, ObjectInsightsStore& insights, const Services& services,
                                   QObject* parent)
    : QObject(parent), m_modelContext(modelContext), m_insights(insights), m_services(services),
      m_snapshot(modelContext, insights, *services.searchIndex, *services.deviceFiles, m_status),
      m_selection(m_snapshot),
      m_background(m_snapshot, m_status, insights, *services.searchIndex, *services.deviceFiles, services.thumbnails,
                   services.cloudStorage, m_hooks),
      m_edits(m_snapshot, m_selection, m_status, insights, *services.searchIndex, services.undoManager,
              services.cloudStorage),
      m_imports(m_snapshot, m_edits, m_background, m_status, insights, *services.searchIndex, *services.deviceFiles,
                services.defaults),
      m_printSetup(modelContext)
{
    Q_ASSERT(services.searchIndex && services.deviceFiles);
    // A full reload drops from the selection what left the catalogue; a text edit reindexes.
    connect(&m_snapshot, &CatalogSnapshot::reloaded, &m_selection, &CatalogSelection::keepPresent);
    connect(&m_edits, &CatalogEdits::objectTextEdited, &m_background, &CatalogBackgroundWork::scheduleReindex);
}

LibraryViewModel::~LibraryViewModel() = default;

void LibraryViewModel::startUp(const std::function<void(LibraryViewModel&)>& seedExampleLibrary)
{
    m_snapshot.reloadObjects();
    m_snapshot.reloadLibraries();
    m_snapshot.reloadTags();
    finishStartUp(seedExampleLibrary, false);
}

void LibraryViewModel::startUpInBackground(const std::function<void(LibraryViewModel&)>& seedExampleLibrary)
{
    m_snapshot.reloadLibraries();
    m_snapshot.reloadTags();
    auto connection = std::make_shared<QMetaObject::Connection>();
    // The rest in a later turn of the event loop: taking the objects in is one step of its own.
    *connection = connect(
        &m_snapshot, &CatalogSnapshot::objectsLoaded, this,
        [this, connection, seedExampleLibrary] {
            disconnect(*connection);
            finishStartUp(seedExampleLibrary, true);
        },
        Qt::QueuedConnection);
    m_snapshot.loadObjectsInBackground();
}

void LibraryViewModel::finishStartUp(const std::function<void(LibraryViewModel&)>& seedExampleLibrary, bool inTurns)
{
    if (seedExampleLibrary)
        seedExampleLibrary(*this);
    // What the seeding added (the object list is fetched again only when it changed).
    m_snapshot.reloadObjects();
    m_snapshot.reloadLibraries();
    m_snapshot.reloadTags();
    if (!inTurns)
        return announceStarted();
    // What the window reads first when it is built, the counts and the visible list, each
    // made in a turn of its own beforehand (both kept until the catalogue changes): with a
    // large catalogue no turn then holds the GUI thread for long.
    QTimer::singleShot(0, this, [this] {
        (void)m_snapshot.counts();
        QTimer::singleShot(0, this, [this] {
            (void)m_snapshot.filteredObjects();
            QTimer::singleShot(0, this, &LibraryViewModel::announceStarted);
        });
    });
}

void LibraryViewModel::announceStarted()
{
    m_started = true;
    emit started();
    QTimer::singleShot(m_background.backgroundDelays().startupReindex, this, [this] {
        searchIndex().reindex(m_snapshot.modelContext());
        m_background.scheduleThreeMFPrefetch(CatalogBackgroundWork::startupThreeMFPrefetchLimit);
    });
}

void LibraryViewModel::restoreWindowState(const QString& sidebarJson, const std::optional<QString>& pendingOpenIdentifier,
                                          const QString& savedSearch)
{
    if (const std::optional<SidebarSelection> saved = SidebarSelection::fromJsonString(sidebarJson))
        m_snapshot.restoreSidebarSelection(*saved);
    if (pendingOpenIdentifier) {
        // The object asked for is shown: the search of the last run would hide it.
        if (showObjectAskedFor(*pendingOpenIdentifier))
            return;
        m_status.setLastError(AppError::objectNotFound());
    }
    if (!savedSearch.isEmpty())
        m_snapshot.updateSearch(savedSearch);
}

Object3D* LibraryViewModel::showObjectAskedFor(const QString& searchIdentifier)
{
    if (searchIdentifier.isEmpty())
        return nullptr;
    const QList<Object3D*>& objects = m_snapshot.objects();
    const auto found = std::find_if(objects.cbegin(), objects.cend(), [&](const Object3D* object) {
        return object->searchIdentifier() == searchIdentifier;
    });
    if (found == objects.cend())
        return nullptr;
    m_snapshot.revealObject(*found);
    m_selection.selectOnly(*found);
    return *found;
}

void LibraryViewModel::undoManagerDidChange(const QObject* manager)
{
    if (manager && manager == m_services.undoManager)
        m_snapshot.reloadAll();
}
