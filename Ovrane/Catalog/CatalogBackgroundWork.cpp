/*
 * Runs the catalogue's background work: file availability probes, thumbnails, delayed saves,
 * search reindexing, 3MF prefetching, and generated tags and summaries. Requests are either
 * gathered by single-shot timers or started at once as futures whose continuations bring the
 * result back. An object may leave the catalogue while work is under way, so continuations ask the
 * snapshot whether it is still present before they change it. Busy flags and identifier sets keep
 * the same thumbnail, classification or summary from being started twice. Results go to the object
 * first, then to the store, and the search index follows where the text it covers has changed.
 */
#include "Catalog/CatalogBackgroundWork.h"

#include "Catalog/CatalogSnapshot.h"
#include "Catalog/CatalogStatus.h"
#include "Catalog/CatalogWorkHooks.h"
#include "Cloud/CloudStorageService.h"

#include "Concurrency/BackgroundTask.h"
#include "FileAccess/DeviceFileStore.h"
#include "ImportExport/ImportManager.h"
#include "Insights/ObjectInsightsStore.h"
#include "Persistence/ModelContext.h"
#include "Services/SearchIndexing.h"
#include "Services/ThumbnailRendering.h"
#include "Store/Object3D.h"

#include <QPointer>

namespace {

constexpr double thumbnailSize = 320;

// Stores the value and signals only when it differs from the stored one.
template <class T, class Signal>
void assign(CatalogBackgroundWork* work, T& field, const T& value, Signal signal)
{
    if (field == value)
        return;
    field = value;
    emit(work->*signal)();
}

} // namespace

CatalogBackgroundWork::CatalogBackgroundWork(CatalogSnapshot& snapshot, CatalogStatus& status,
                                             ObjectInsightsStore& insights, SearchIndexing& searchIndex,
                                             DeviceFileStore& deviceFiles, ThumbnailRendering* thumbnails,
                                             CloudStorageService* cloudStorage, const CatalogWorkHooks& hooks,
                                             QObject* parent)
    : QObject(parent), m_snapshot(snapshot), m_status(status), m_insights(insights), m_searchIndex(searchIndex),
      m_deviceFiles(deviceFiles), m_thumbnails(thumbnails), m_cloudStorage(cloudStorage), m_hooks(hooks)
{
    // Each timer fires once per request or burst; the code that needs another round starts it
    // again.
    for (QTimer* timer : {&m_coalescedSave, &m_pendingSave, &m_reindexTimer, &m_threeMFPrefetchTimer})
        timer->setSingleShot(true);
    connect(&m_coalescedSave, &QTimer::timeout, this, [this] {
        // Thumbnails: no revision bump, the views already show them.
        if (const auto saved = m_snapshot.modelContext().save(); !saved)
            m_status.setLastError(saved.error());
    });
    connect(&m_pendingSave, &QTimer::timeout, this, [this] { m_snapshot.save(true); });
    connect(&m_reindexTimer, &QTimer::timeout, this, &CatalogBackgroundWork::runDueReindexes);
    connect(&m_threeMFPrefetchTimer, &QTimer::timeout, this, &CatalogBackgroundWork::runThreeMFPrefetch);
}

CatalogBackgroundWork::~CatalogBackgroundWork() = default;

void CatalogBackgroundWork::setClassifyingObjectIDs(const QSet<PersistentIdentifier>& value)
{
    assign(this, m_classifyingObjectIDs, value, &CatalogBackgroundWork::classifyingObjectIDsChanged);
}

void CatalogBackgroundWork::setGeneratingSummaryObjectIDs(const QSet<PersistentIdentifier>& value)
{
    assign(this, m_generatingSummaryObjectIDs, value, &CatalogBackgroundWork::generatingSummaryObjectIDsChanged);
}

void CatalogBackgroundWork::setPreviousGeneratedSummaries(const QHash<PersistentIdentifier, QString>& value)
{
    assign(this, m_previousGeneratedSummaries, value, &CatalogBackgroundWork::previousGeneratedSummariesChanged);
}

// Availability -------------------------------------------------------------------------------

void CatalogBackgroundWork::refreshAvailability(Object3D* object)
{
    // An object that has left the catalogue must not be read, so presence is tested before its
    // insight is looked up.
    if (!m_snapshot.isPresent(object))
        return;
    ObjectInsight* insight = m_insights.insight(*object);
    const QDateTime now = m_now();
    // With the default of 60,000 ms, an object checked at 12:00:00 is skipped at 12:00:59 and
    // probed again at 12:01:00. An object never checked has no time stored and is probed at once.
    if (insight->lastAvailabilityCheck && insight->lastAvailabilityCheck->msecsTo(now) < m_delays.availabilityInterval)
        return;
    probeAvailability(object, *insight);
}

// Ignores the interval, but the probe stamps the time as usual, so refreshAvailability() then
// waits a full interval from here.
void CatalogBackgroundWork::checkAvailabilityNow(Object3D* object)
{
    if (m_snapshot.isPresent(object))
        probeAvailability(object, *m_insights.insight(*object));
}

void CatalogBackgroundWork::probeAvailability(Object3D* object, ObjectInsight& insight)
{
    // Stamped before the probe starts, not when it ends, so that further refreshes during a slow
    // probe do not start another one.
    insight.lastAvailabilityCheck = m_now();
    // The same rule as the command line's and the preview's (Object3DFileAccess::reachable).
    const Object3DFileAccess access = m_deviceFiles.fileAccess(*object);
    // The answer comes in a later turn, even when the probe ends at once: applied within this
    // call, it would change the list the caller may be walking or drawing, and an object
    // deleted right after asking would still take it.
    BackgroundTask::runFor(
        this, WorkPools::general(), [access] { return ImportManager::probeAvailability(access); },
        [this, object, probed = access.bookmarkData.value_or(QByteArray())](const AvailabilityProbe& probe) {
            // The pointer was kept across the probe, so the snapshot has to confirm the object
            // before anything else uses it. The bookmark bytes passed on are those the probe
            // started with, not the ones the object may hold by now.
            if (!m_snapshot.isPresent(object))
                return;
            applyAvailability(ImportManager::settleAvailability(*object, probe, probed, m_deviceFiles, m_cloudStorage), object);
        });
}

void CatalogBackgroundWork::applyAvailability(bool available, Object3D* object)
{
    m_deviceFiles.setMissing(!available, *object);
    ObjectInsight* insight = m_insights.insight(*object);
    // The two values being equal means that the stored flag contradicts the answer: available with
    // isMissing() true, or unavailable with it false. Only then does the revision change, so a
    // probe that confirms the known state causes no refresh.
    if (insight->isMissing() == available) {
        insight->setIsMissing(!available);
        m_snapshot.bumpRevision();
    }
}

// Thumbnails and the coalesced save ----------------------------------------------------------

QFuture<void> CatalogBackgroundWork::generateThumbnailIfNeeded(Object3D* object, const CancellationToken& token)
{
    // A finished future is returned whenever there is nothing to do, so callers can wait on the
    // result in every case.
    if (!m_snapshot.isPresent(object) || object->thumbnailData() || !m_thumbnails)
        return BackgroundTask::done();
    ObjectInsight* insight = m_insights.insight(*object);
    // The flag lives in the insight, not in this class, so it also holds back a second render
    // asked for through another state that shares the insights.
    if (insight->isGeneratingThumbnail)
        return BackgroundTask::done();
    // A file whose thumbnail failed is tried again once it changed, or after a back-off: not
    // on every display of its cell.
    const QDateTime now = m_now();
    if (!insight->thumbnailFailure.allowsRetry(now, object->fileModificationDate(), m_delays.thumbnailRetry))
        return BackgroundTask::done();
    insight->isGeneratingThumbnail = true;
    QPointer<CatalogBackgroundWork> self = this;
    // The insights outlive every window: the busy flag is cleared even when this state is gone.
    return m_thumbnails->thumbnailData(*object, thumbnailSize, token)
        .then(&m_insights, [self, insight, object, token](const std::optional<QByteArray>& data) {
            // Cleared before any early return: left set, it would block every later thumbnail of
            // this object.
            insight->isGeneratingThumbnail = false;
            if (!self || !self->m_snapshot.isPresent(object))
                return;
            // A render that finished is kept even when its cell left meanwhile: the cell shows
            // it when it comes back. One stopped by its cancellation is no failure.
            if (!data && token.isCancelled())
                return;
            if (!data) {
                insight->thumbnailFailure.noteFailure(self->m_now(), object->fileModificationDate());
                return;
            }
            // A success forgets the earlier failure, so the back-off does not apply if the
            // thumbnail is needed again later.
            insight->thumbnailFailure.clear();
            object->setThumbnailData(*data);
            self->scheduleCoalescedSave();
        });
}

void CatalogBackgroundWork::scheduleCoalescedSave()
{
    // A running timer is left alone, so a steady flow of thumbnails cannot put the save off for
    // ever. With the default 2,000 ms, thumbnails stored at 0 and 1,500 ms are both saved at 2,000
    // ms.
    if (m_coalescedSave.isActive())
        return;
    m_coalescedSave.start(m_delays.coalescedSave);
}

// Deferred save and reindexing ---------------------------------------------------------------

void CatalogBackgroundWork::noteObjectEdited(Object3D* object)
{
    // Unlike the thumbnail save, this timer restarts with each edit: edits at 0 and 500 ms give a
    // single save at 1,300 ms with the default delay of 800 ms.
    m_pendingSave.start(m_delays.deferredSave);
    scheduleReindex(object);
}

void CatalogBackgroundWork::scheduleReindex(Object3D* object)
{
    if (!object)
        return;
    if (!m_reindexClock.isValid())
        m_reindexClock.start();
    // Due times are counted on a monotonic clock, so a change of the system time does not move
    // them. A repeated request overwrites the object's due time and thereby postpones it.
    const qint64 due = m_reindexClock.elapsed() + m_delays.reindex;
    const bool added = !m_reindexDue.contains(object->persistentModelID());
    m_reindexDue.insert(object->persistentModelID(), due);
    // A running timer is not restarted, because another object may be due earlier;
    // runDueReindexes() sorts out what is really due.
    if (!m_reindexTimer.isActive())
        m_reindexTimer.start(m_delays.reindex);
    if (added)
        emit pendingReindexIDsChanged();
}

QSet<PersistentIdentifier> CatalogBackgroundWork::pendingReindexIDs() const
{
    QSet<PersistentIdentifier> identifiers;
    for (auto it = m_reindexDue.cbegin(); it != m_reindexDue.cend(); ++it)
        identifiers.insert(it.key());
    return identifiers;
}

// Handles the objects that are due and sets the timer for the earliest of the others. For an
// object changed at 0 and again at 500 ms, the timer fires at 800 ms, finds it due at 1,300 ms and
// starts again for 500 ms.
void CatalogBackgroundWork::runDueReindexes()
{
    const qint64 now = m_reindexClock.elapsed();
    // Due times are never negative, so -1 can stand for nothing left to wait for.
    qint64 next = -1;
    bool changed = false;
    for (auto it = m_reindexDue.begin(); it != m_reindexDue.end();) {
        if (it.value() > now) {
            next = next < 0 ? it.value() : std::min(next, it.value());
            ++it;
            continue;
        }
        // An object deleted since the request is not indexed, but its entry is still removed
        // below, so it does not stay pending.
        if (Object3D* object = m_snapshot.objectsByID().value(it.key()); object && !object->isDeleted())
            m_searchIndex.index(*object);
        it = m_reindexDue.erase(it);
        changed = true;
    }
    if (next >= 0)
        m_reindexTimer.start(int(std::max<qint64>(0, next - now)));
    if (changed)
        emit pendingReindexIDsChanged();
}

// 3MF prefetch -------------------------------------------------------------------------------

void CatalogBackgroundWork::scheduleThreeMFPrefetch(int limit)
{
    // A run started for an earlier request is cancelled right away, not when the delay ends, since
    // its list may no longer match what is shown.
    m_threeMFPrefetchRun.cancel();
    // A negative limit counts as 0, which leads to an empty list of packages.
    m_threeMFPrefetchLimit = std::max(0, limit);
    const bool wasPending = m_threeMFPrefetchTimer.isActive();
    m_threeMFPrefetchTimer.start(m_delays.threeMFPrefetch);
    // Restarting a timer that already runs changes nothing for observers, so only the passage from
    // idle to pending is signalled.
    if (!wasPending)
        emit isThreeMFPrefetchPendingChanged();
}

bool CatalogBackgroundWork::isThreeMFPrefetchPending() const
{
    return m_threeMFPrefetchTimer.isActive();
}

void CatalogBackgroundWork::runThreeMFPrefetch()
{
    // A single-shot timer is already inactive when its timeout arrives, so observers read false
    // here. The signal comes before the hook is tested because the wait is over with or without
    // one.
    emit isThreeMFPrefetchPendingChanged();
    if (!m_hooks.prefetchThreeMFDetails)
        return;
    QList<Object3D*> packages;
    for (Object3D* object : m_snapshot.filteredObjects()) {
        // The limit counts 3MF packages, not objects looked at: with a limit of 2, the list STL,
        // 3MF, STL, 3MF, 3MF gives its second and fourth objects.
        if (packages.size() >= m_threeMFPrefetchLimit)
            break;
        if (object->fileFormat() == ModelFileFormat::threeMF)
            packages.append(object);
    }
    m_threeMFPrefetchRun = m_hooks.prefetchThreeMFDetails(packages);
}

// Classification and descriptions ------------------------------------------------------------

void CatalogBackgroundWork::classify(Object3D* object)
{
    if (!m_snapshot.isPresent(object) || !m_hooks.classifyObject)
        return;
    // Taken now and captured by value, so the continuation can clear the busy mark even when the
    // object is gone.
    const PersistentIdentifier identifier = object->persistentModelID();
    if (m_classifyingObjectIDs.contains(identifier))
        return;
    m_classifyingObjectIDs.insert(identifier);
    emit classifyingObjectIDsChanged();
    m_hooks.classifyObject(*object).then(this, [this, object, identifier](const QStringList& identifiers) {
        // An empty answer means no image could be rendered: the tags already found stay.
        if (!identifiers.isEmpty() && m_snapshot.isPresent(object)) {
            object->setAiTags(identifiers);
            // Only tags that were saved reach the search index, so it does not run ahead of the
            // store.
            if (m_snapshot.saveEdit())
                m_searchIndex.index(*object);
        }
        // The set can also be replaced from outside through its setter, so the change is signalled
        // only if the mark was still there.
        if (m_classifyingObjectIDs.remove(identifier))
            emit classifyingObjectIDsChanged();
    });
}

void CatalogBackgroundWork::generateSummary(Object3D* object)
{
    if (!m_snapshot.isPresent(object) || !m_hooks.generateObjectDescription)
        return;
    const PersistentIdentifier identifier = object->persistentModelID();
    if (m_generatingSummaryObjectIDs.contains(identifier))
        return;
    m_generatingSummaryObjectIDs.insert(identifier);
    emit generatingSummaryObjectIDsChanged();
    // The present text is kept before the request starts, because the answer will overwrite it.
    // One text is held per object, so a further generation replaces it and only one step back is
    // possible. An empty summary is not worth restoring and is not kept.
    if (!object->aiSummary().isEmpty()) {
        m_previousGeneratedSummaries.insert(identifier, object->aiSummary());
        emit previousGeneratedSummariesChanged();
    }
    m_hooks.generateObjectDescription(*object).then(
        this, [this, object, identifier](const Result<QString, OperationError>& description) {
            // A failure is reported even if the object has left the catalogue, and the object's
            // summary stays as it was.
            if (!description) {
                m_status.setLastError(std::optional<OperationError>(description.error()));
            } else if (m_snapshot.isPresent(object)) {
                object->setAiSummary(*description);
                m_snapshot.saveEdit();
            }
            if (m_generatingSummaryObjectIDs.remove(identifier))
                emit generatingSummaryObjectIDsChanged();
        });
}

bool CatalogBackgroundWork::hasPreviousSummary(const Object3D* object) const
{
    return object && m_previousGeneratedSummaries.contains(object->persistentModelID());
}

void CatalogBackgroundWork::restorePreviousSummary(Object3D* object)
{
    if (!m_snapshot.isPresent(object))
        return;
    const auto found = m_previousGeneratedSummaries.constFind(object->persistentModelID());
    if (found == m_previousGeneratedSummaries.cend())
        return;
    // Copied before the entry is erased, since the iterator is invalid afterwards. Removing the
    // entry makes the restore a single step: hasPreviousSummary() is false until another
    // generation stores a text.
    const QString previous = *found;
    m_previousGeneratedSummaries.erase(found);
    emit previousGeneratedSummariesChanged();
    object->setAiSummary(previous);
    // The index is brought up to date only after a successful save, and through the delayed path,
    // so edits that follow closely share one reindexing.
    if (m_snapshot.saveEdit())
        scheduleReindex(object);
}
