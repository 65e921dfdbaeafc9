#pragma once

#include "Catalog/BackgroundDelays.h"
#include "Concurrency/CancellationToken.h"
#include "Persistence/PersistentIdentifier.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>

class CatalogSnapshot;
class CatalogStatus;
class CloudStorageService;
struct CatalogWorkHooks;
class DeviceFileStore;
class Object3D;
class ObjectInsight;
class ObjectInsightsStore;
class SearchIndexing;
class ThumbnailRendering;

// The background work of a window's catalogue on its objects: file availability probes,
// thumbnails, the coalesced and deferred saves, per-object reindexing, the 3MF prefetch,
// classification and generated descriptions. Files are probed and read off the GUI thread;
// the answers land back on it, and an object that left the catalogue meanwhile is skipped.
//
// Headless and confined to the main thread. The busy sets signal when they change.
class CatalogBackgroundWork : public QObject {
    Q_OBJECT

public:
    static constexpr int startupThreeMFPrefetchLimit = 10;

    // `thumbnails` may be null (no thumbnail job); `cloudStorage` too (a missing file is not
    // looked for in the cloud folder). The hooks belong to the window's state and outlive this
    // object.
    CatalogBackgroundWork(CatalogSnapshot& snapshot, CatalogStatus& status, ObjectInsightsStore& insights,
                          SearchIndexing& searchIndex, DeviceFileStore& deviceFiles, ThumbnailRendering* thumbnails,
                          CloudStorageService* cloudStorage, const CatalogWorkHooks& hooks, QObject* parent = nullptr);
    ~CatalogBackgroundWork() override;

    // Probes the object's file at most once per interval, off the GUI thread; the answer is
    // applied in a later turn, never within this call.
    void refreshAvailability(Object3D* object);
    // The same whatever the interval: a read of the file just failed, and whether it is missing
    // (rather than unreadable) is to be told at once.
    void checkAvailabilityNow(Object3D* object);
    void applyAvailability(bool available, Object3D* object);
    // Renders the 320-point thumbnail when the object has none; a failure is tried again when
    // the file changes or after a back-off. The token is the caller's (a cell shown no more).
    QFuture<void> generateThumbnailIfNeeded(Object3D* object,
                                            const CancellationToken& token = CancellationToken::none());
    // Saves (without a revision bump) once, a delay after the first thumbnail of a burst.
    void scheduleCoalescedSave();
    // The inspector's edit of a text field: one save and one reindex after the last of a burst.
    void noteObjectEdited(Object3D* object);
    void scheduleReindex(Object3D* object);
    // The objects whose reindex waits.
    QSet<PersistentIdentifier> pendingReindexIDs() const;
    void scheduleThreeMFPrefetch(int limit);
    bool isThreeMFPrefetchPending() const;
    void classify(Object3D* object);
    void generateSummary(Object3D* object);
    bool hasPreviousSummary(const Object3D* object) const;
    void restorePreviousSummary(Object3D* object);

    const QSet<PersistentIdentifier>& classifyingObjectIDs() const { return m_classifyingObjectIDs; }
    void setClassifyingObjectIDs(const QSet<PersistentIdentifier>& value);
    const QSet<PersistentIdentifier>& generatingSummaryObjectIDs() const { return m_generatingSummaryObjectIDs; }
    void setGeneratingSummaryObjectIDs(const QSet<PersistentIdentifier>& value);
    const QHash<PersistentIdentifier, QString>& previousGeneratedSummaries() const { return m_previousGeneratedSummaries; }
    void setPreviousGeneratedSummaries(const QHash<PersistentIdentifier, QString>& value);

    // The delays and the clock (tests shorten and move them).
    void setBackgroundDelays(const BackgroundDelays& delays) { m_delays = delays; }
    const BackgroundDelays& backgroundDelays() const { return m_delays; }
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

signals:
    void pendingReindexIDsChanged();
    void isThreeMFPrefetchPendingChanged();
    void classifyingObjectIDsChanged();
    void generatingSummaryObjectIDsChanged();
    void previousGeneratedSummariesChanged();

private:
    void probeAvailability(Object3D* object, ObjectInsight& insight);
    void runDueReindexes();
    void runThreeMFPrefetch();

    CatalogSnapshot& m_snapshot;
    CatalogStatus& m_status;
    ObjectInsightsStore& m_insights;
    SearchIndexing& m_searchIndex;
    DeviceFileStore& m_deviceFiles;
    ThumbnailRendering* m_thumbnails;
    CloudStorageService* m_cloudStorage;
    const CatalogWorkHooks& m_hooks;
    BackgroundDelays m_delays;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTimeUtc(); };

    QSet<PersistentIdentifier> m_classifyingObjectIDs;
    QSet<PersistentIdentifier> m_generatingSummaryObjectIDs;
    QHash<PersistentIdentifier, QString> m_previousGeneratedSummaries;

    QTimer m_coalescedSave;
    QTimer m_pendingSave;
    QTimer m_reindexTimer;
    QHash<PersistentIdentifier, qint64> m_reindexDue; // by object: when its reindex runs (ms)
    QElapsedTimer m_reindexClock;
    QTimer m_threeMFPrefetchTimer;
    int m_threeMFPrefetchLimit = 0;
    QFuture<void> m_threeMFPrefetchRun;
};
