/*
 * Carries hub signals to one window's catalogue state, which it holds by a guarded pointer, so
 * every handler does nothing once the state is gone. News from the sync monitor goes through
 * relay() to the hub, and from there to each bridge. Landings during an import wait on a short
 * timer, while the end of the import takes the changes at once.
 */
#include "Catalog/CatalogNotificationBridge.h"

#include "Catalog/DuplicateMerger.h"
#include "Catalog/LibraryViewModel.h"
#include "Services/SearchIndexing.h"
#include "Shared/NotificationHub.h"
#include "Store/Object3D.h"
#include "Sync/CloudSyncMonitor.h"

CatalogNotificationBridge::CatalogNotificationBridge(LibraryViewModel& state, Window window, DuplicateMerger* merger,
                                                     NotificationHub& hub, QObject* parent)
    : QObject(parent), m_state(&state), m_window(window), m_merger(window == Window::catalogue ? merger : nullptr)
{
    connect(&hub, &NotificationHub::catalogDidChange, this, &CatalogNotificationBridge::reload);
    connect(&hub, &NotificationHub::cloudDidImport, this, &CatalogNotificationBridge::remoteChange);
    connect(&hub, &NotificationHub::cloudChangesLanded, this, &CatalogNotificationBridge::remoteChangesLanded);
    connect(&hub, &NotificationHub::backupDidRestore, this, &CatalogNotificationBridge::restore);
    m_landed.setSingleShot(true);
    // Landings at 0, 100 and 200 ms give one take at 250 ms; one at 300 ms starts a new wait.
    m_landed.setInterval(250);
    connect(&m_landed, &QTimer::timeout, this, [this] {
        if (m_state)
            m_state->snapshot().takeMergedChanges();
    });
    // The connections above serve both kinds of window; those below are a catalogue's alone.
    if (window == Window::viewer)
        return;
    connect(&hub, &NotificationHub::openObject, this, &CatalogNotificationBridge::openObject);
    connect(&hub, &NotificationHub::didImport, this, &CatalogNotificationBridge::reload);
    connect(&hub, &NotificationHub::cloudNotice, this, &CatalogNotificationBridge::cloudNotice);
}

// The lambdas hold the hub by reference, so it must outlive the connections, which end with the
// monitor or with `owner`.
void CatalogNotificationBridge::relay(CloudSyncMonitor& monitor, NotificationHub& hub, QObject* owner)
{
    connect(&monitor, &CloudSyncMonitor::changesLanded, owner, [&hub] { hub.postCloudChangesLanded(); });
    connect(&monitor, &CloudSyncMonitor::didImport, owner, [&hub](bool mayHoldDuplicates) { hub.postCloudDidImport(mayHoldDuplicates); });
    connect(&monitor, &CloudSyncMonitor::noticed, owner, [&hub](const MirrorNotice& notice) {
        if (notice.hasWayBack())
            hub.postCloudNotice(notice.description());
    });
}

void CatalogNotificationBridge::cloudNotice(const QString& text)
{
    if (m_state)
        m_state->status().setOperationNotice(OperationNotice{OperationNotice::Kind::catalogueJoined, text});
}

void CatalogNotificationBridge::openObject(const QString& searchIdentifier)
{
    if (!m_state || searchIdentifier.isEmpty())
        return;
    // Emitted before the lookup, so the request is spent whether or not the object is found.
    emit openObjectTaken();
    // Reloading first lets an object the list did not hold yet be found.
    reload();
    // Asked for from outside: shown, not selected behind a search or a scope.
    if (Object3D* object = m_state->showObjectAskedFor(searchIdentifier))
        emit objectOpened(object);
    else
        emit openObjectMissed();
}

void CatalogNotificationBridge::reload()
{
    if (!m_state)
        return;
    m_state->snapshot().reloadObjects();
    m_state->snapshot().reloadLibraries();
    m_state->snapshot().reloadTags();
}

void CatalogNotificationBridge::remoteChange(bool mayHoldDuplicates)
{
    if (!m_state)
        return;
    // The take below covers what the pending timer was waiting to gather.
    m_landed.stop();
    m_state->snapshot().takeMergedChanges();
    if (m_merger && mayHoldDuplicates)
        m_merger->request(*m_state);
}

void CatalogNotificationBridge::remoteChangesLanded()
{
    // A running timer is left alone: restarting it at each landing would put the take off for as
    // long as landings keep coming.
    if (m_state && !m_landed.isActive())
        m_landed.start();
}

void CatalogNotificationBridge::restore()
{
    if (!m_state)
        return;
    reload();
    // Comes after the reload, and in catalogue windows only, so an open viewer adds no second
    // reindex.
    if (m_window == Window::catalogue)
        m_state->searchIndex().reindex(m_state->snapshot().modelContext());
}
