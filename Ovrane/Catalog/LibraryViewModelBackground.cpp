// The background work of LibraryViewModel on objects: availability, thumbnails, deferred and
// coalesced saves, reindexing, the 3MF prefetch, classification and descriptions.

#include "Catalog/LibraryViewModel.h"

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

// Slow or repeated work on catalogue objects is started here and its results are brought back to
// the view model. Workers and hooks answer through futures, and since an object can leave the
// catalogue meanwhile, continuations check isPresent again before writing to it. Busy flags and
// identifier sets are filled before the work starts, so a second request for the same object
// returns early. Saves, reindexing and the 3MF prefetch go through timers: the request methods arm
// them, and runDueReindexes and runThreeMFPrefetch do the work.
constexpr double thumbnailSize = 320;

} // namespace

// Availability -------------------------------------------------------------------------------

void LibraryViewModel::refreshAvailability(Object3D* object)
{
    if (!isPresent(object))
        return;
    ObjectInsight* insight = m_insights.insight(*object);
    const QDateTime now = m_now();
    if (insight->lastAvailabilityCheck && insight->lastAvailabilityCheck->msecsTo(now) < m_delays.availabilityInterval)
        return;
    // Stamped before the probe starts, so calls made while it is still running are throttled too.
    // With an interval of 60000 ms, a call 59999 ms after the last check returns and one at 60000
    // ms goes on.
    insight->lastAvailabilityCheck = now;
    const std::optional<QByteArray> bookmark = deviceFiles().bookmarkData(*object);
    if (!bookmark) {
        // Without a bookmark the check is made at once on the calling thread. An empty answer from
        // fileExists counts as absent, and the relink hook is tried only for an absent file.
        const auto exists = ImportManager::fileExists(*object, deviceFiles());
        const bool available = (exists && *exists) || (m_hooks.relinkFromCloudFolder && m_hooks.relinkFromCloudFolder(*object));
        applyAvailability(available, object);
        return;
    }
    // The worker gets a copy of the bookmark bytes and never touches the object. The continuation
    // runs in the thread of this view model, where the object may be read and written.
    BackgroundTask::run([probed = *bookmark] { return ImportManager::probeAvailability(probed); })
        .then(this, [this, object, probed = *bookmark](const std::shared_ptr<AvailabilityProbe>& probe) {
            if (!isPresent(object))
                return;
            bool available = probe->isAvailable;
            if (available)
                deviceFiles().storeRefreshedBookmarkData(probe->refreshedBookmark.value_or(probed), *object);
            else
                available = m_hooks.relinkFromCloudFolder && m_hooks.relinkFromCloudFolder(*object);
            applyAvailability(available, object);
        });
}

void LibraryViewModel::applyAvailability(bool available, Object3D* object)
{
    deviceFiles().setMissing(!available, *object);
    ObjectInsight* insight = m_insights.insight(*object);
    // Equality means a change here, because the two flags have opposite senses: missing true with
    // available true is out of date. The revision is bumped only then, so repeated checks with the
    // same result do not redraw views.
    if (insight->isMissing() == available) {
        insight->setIsMissing(!available);
        bumpRevision();
    }
}

// Thumbnails and the coalesced save ----------------------------------------------------------

QFuture<void> LibraryViewModel::generateThumbnailIfNeeded(Object3D* object, const CancellationToken& token)
{
    if (!isPresent(object) || object->thumbnailData() || !m_services.thumbnails)
        return BackgroundTask::done();
    ObjectInsight* insight = m_insights.insight(*object);
    // The second caller gets a finished future, not the one of the running render, so it cannot
    // wait for the thumbnail that way.
    if (insight->isGeneratingThumbnail)
        return BackgroundTask::done();
    // A file whose thumbnail failed is tried again once it changed, or after a back-off: not
    // on every display of its cell.
    const QDateTime now = m_now();
    if (!insight->thumbnailFailure.allowsRetry(now, object->fileModificationDate(), m_delays.thumbnailRetry))
        return BackgroundTask::done();
    insight->isGeneratingThumbnail = true;
    // The continuation is bound to m_insights rather than to this, so it can run after the view
    // model is destroyed. The guarded pointer is then null and only the busy flag is touched.
    QPointer<LibraryViewModel> self = this;
    // The insights outlive every window: the busy flag is cleared even when this state is gone.
    return m_services.thumbnails->thumbnailData(*object, thumbnailSize)
        .then(&m_insights, [self, insight, object, token](const std::optional<QByteArray>& data) {
            insight->isGeneratingThumbnail = false;
            // A cancelled render is dropped without noting a failure, so the back-off does not
            // delay the next attempt.
            if (!self || token.isCancelled() || !self->isPresent(object))
                return;
            if (!data) {
                insight->thumbnailFailure.noteFailure(self->m_now(), object->fileModificationDate());
                return;
            }
            insight->thumbnailFailure.clear();
            object->setThumbnailData(*data);
            self->scheduleCoalescedSave();
        });
}

void LibraryViewModel::scheduleCoalescedSave()
{
    // A running timer is left alone, so the first request sets the moment of the save and a steady
    // stream cannot postpone it. With a delay of 1000 ms, requests at 0, 400 and 900 share the
    // timeout at 1000.
    if (m_coalescedSave.isActive())
        return;
    m_coalescedSave.start(m_delays.coalescedSave);
}

// Deferred save and reindexing ---------------------------------------------------------------

void LibraryViewModel::noteObjectEdited(Object3D* object)
{
    // Unlike the coalesced save, this timer restarts at each edit, so the save waits for a pause
    // in the editing.
    m_pendingSave.start(m_delays.deferredSave);
    scheduleReindex(object);
}

void LibraryViewModel::scheduleReindex(Object3D* object)
{
    if (!object)
        return;
    // Due times are readings of this clock, so it is started once and not restarted; a restart
    // would make the stored values meaningless.
    if (!m_reindexClock.isValid())
        m_reindexClock.start();
    const qint64 due = m_reindexClock.elapsed() + m_delays.reindex;
    const bool added = !m_reindexDue.contains(object->persistentModelID());
    m_reindexDue.insert(object->persistentModelID(), due);
    // One timer serves all entries and is not pushed back by later edits. With a delay of 2000, an
    // edit at 5000 is due at 7000; another at 6000 moves it to 8000. The timer still fires at
    // 7000, and runDueReindexes arms it again for the remaining 1000.
    if (!m_reindexTimer.isActive())
        m_reindexTimer.start(m_delays.reindex);
    if (added)
        emit pendingReindexIDsChanged();
}

QSet<PersistentIdentifier> LibraryViewModel::pendingReindexIDs() const
{
    QSet<PersistentIdentifier> identifiers;
    for (auto it = m_reindexDue.cbegin(); it != m_reindexDue.cend(); ++it)
        identifiers.insert(it.key());
    return identifiers;
}

void LibraryViewModel::runDueReindexes()
{
    const qint64 now = m_reindexClock.elapsed();
    qint64 next = -1;
    bool changed = false;
    for (auto it = m_reindexDue.begin(); it != m_reindexDue.end();) {
        if (it.value() > now) {
            // Keeps the earliest due time among the entries that must wait; -1 means that none is
            // left.
            next = next < 0 ? it.value() : std::min(next, it.value());
            ++it;
            continue;
        }
        // The object is looked up by identifier because it may have gone since it was scheduled.
        // Its entry is dropped in either case.
        if (Object3D* object = m_objectsByID.value(it.key()); object && !object->isDeleted())
            searchIndex().index(*object);
        it = m_reindexDue.erase(it);
        changed = true;
    }
    if (next >= 0)
        m_reindexTimer.start(int(std::max<qint64>(0, next - now)));
    if (changed)
        emit pendingReindexIDsChanged();
}

// 3MF prefetch -------------------------------------------------------------------------------

void LibraryViewModel::scheduleThreeMFPrefetch(int limit)
{
    // A new request replaces the prefetch already under way, and a negative limit becomes 0, which
    // selects no package.
    m_threeMFPrefetchRun.cancel();
    m_threeMFPrefetchLimit = std::max(0, limit);
    const bool wasPending = m_threeMFPrefetchTimer.isActive();
    m_threeMFPrefetchTimer.start(m_delays.threeMFPrefetch);
    if (!wasPending)
        emit isThreeMFPrefetchPendingChanged();
}

bool LibraryViewModel::isThreeMFPrefetchPending() const
{
    return m_threeMFPrefetchTimer.isActive();
}

void LibraryViewModel::runThreeMFPrefetch()
{
    // The pending state is read from the timer itself, so listeners are told here to read it
    // again, even when no hook is set.
    emit isThreeMFPrefetchPendingChanged();
    if (!m_hooks.prefetchThreeMFDetails)
        return;
    QList<Object3D*> packages;
    for (Object3D* object : filteredObjects()) {
        // The limit counts the packages kept, not the objects looked at, and follows the displayed
        // order. With a limit of 2, a list of STL, 3MF, 3MF, 3MF gives the first two packages.
        if (packages.size() >= m_threeMFPrefetchLimit)
            break;
        if (object->fileFormat() == ModelFileFormat::threeMF)
            packages.append(object);
    }
    m_threeMFPrefetchRun = m_hooks.prefetchThreeMFDetails(packages);
}

// Classification and descriptions ------------------------------------------------------------

void LibraryViewModel::classify(Object3D* object)
{
    if (!isPresent(object) || !m_hooks.classifyObject)
        return;
    const PersistentIdentifier identifier = object->persistentModelID();
    if (m_classifyingObjectIDs.contains(identifier))
        return;
    m_classifyingObjectIDs.insert(identifier);
    emit classifyingObjectIDsChanged();
    m_hooks.classifyObject(*object).then(this, [this, object, identifier](const QStringList& identifiers) {
        // An empty answer means no image could be rendered: the tags already found stay.
        if (!identifiers.isEmpty() && isPresent(object)) {
            object->setAiTags(identifiers);
            // The index is updated only once the tags are stored; after a failed save the edit has
            // been rolled back.
            if (saveEdit())
                searchIndex().index(*object);
        }
        // Runs for every answer, even an empty one or one for a removed object. The captured
        // identifier is used so that the object need not be read.
        if (m_classifyingObjectIDs.remove(identifier))
            emit classifyingObjectIDsChanged();
    });
}

void LibraryViewModel::generateSummary(Object3D* object)
{
    if (!isPresent(object) || !m_hooks.generateObjectDescription)
        return;
    const PersistentIdentifier identifier = object->persistentModelID();
    if (m_generatingSummaryObjectIDs.contains(identifier))
        return;
    m_generatingSummaryObjectIDs.insert(identifier);
    emit generatingSummaryObjectIDsChanged();
    if (!object->aiSummary().isEmpty()) {
        // One former text is kept per object: a later generation overwrites it with the summary
        // current at that time.
        m_previousGeneratedSummaries.insert(identifier, object->aiSummary());
        emit previousGeneratedSummariesChanged();
    }
    m_hooks.generateObjectDescription(*object).then(
        this, [this, object, identifier](const Result<QString, OperationError>& description) {
            if (!description) {
                setLastError(std::optional<OperationError>(description.error()));
            } else if (isPresent(object)) {
                object->setAiSummary(*description);
                saveEdit();
            }
            if (m_generatingSummaryObjectIDs.remove(identifier))
                emit generatingSummaryObjectIDsChanged();
        });
}

bool LibraryViewModel::hasPreviousSummary(const Object3D* object) const
{
    return object && m_previousGeneratedSummaries.contains(object->persistentModelID());
}

void LibraryViewModel::restorePreviousSummary(Object3D* object)
{
    if (!isPresent(object))
        return;
    const auto found = m_previousGeneratedSummaries.constFind(object->persistentModelID());
    if (found == m_previousGeneratedSummaries.cend())
        return;
    // Copied before the erase, which invalidates the iterator. The entry is used up, so a summary
    // can be restored once per generation.
    const QString previous = *found;
    m_previousGeneratedSummaries.erase(found);
    emit previousGeneratedSummariesChanged();
    object->setAiSummary(previous);
    if (saveEdit())
        scheduleReindex(object);
}
