/*
 * Runs the slow reads of an object's file and stores their answers in its shared insight. A
 * request first passes checks that end it at once (wrong format, answer present, read in progress,
 * no bookmark), then sets a busy flag, usually waits out the settle delay, and hands the bookmark
 * to the analyzers. The continuation writes the result or, for most reads, the failure time,
 * clears the flag and only then calls the caller's callback. Mesh reads take one more turn: they
 * can be parked until the selection load reports. Insights outlive the service, so callbacks reach
 * them directly but check the service and the record first.
 */
#include "Services/ObjectAnalysisService.h"

#include "FileAccess/DeviceFileStore.h"
#include "Insights/ObjectInsightsStore.h"
#include "Services/FileAnalyzing.h"
#include "Services/FormatDetailsLoader.h"
#include "Services/SelectionLoader.h"
#include "Store/Object3D.h"

#include <QTimer>

namespace {

class SystemAnalysisClock : public AnalysisClock {
public:
    // UTC keeps the cool-down arithmetic clear of time zone and daylight saving changes.
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    void sleep(std::chrono::milliseconds duration, QObject* context, std::function<void()> wake) override
    {
        // Even a zero duration goes through the event loop, so the wake-up never runs inside the
        // caller. Qt drops it when the context is destroyed first.
        QTimer::singleShot(duration, context, std::move(wake));
    }
};

void finish(const ObjectAnalysisService::Done& done)
{
    if (done)
        done();
}

// Waits for the answer on the main thread (a cancelled future answers none). The insight
// (which lives as long as the application's store) carries the continuation, so a busy flag
// is always cleared, even when the window that asked has closed meanwhile.
template <class T, class F>
void await(QFuture<std::optional<T>> future, ObjectInsight* insight, F then)
{
    // The two continuations below share one handler because either may be the one to run: the
    // first on a normal finish, the second on cancellation. A future can also finish without a
    // result, hence the count check before the result is taken.
    auto handler = std::make_shared<F>(std::move(then));
    future
        .then(insight,
              [handler](const QFuture<std::optional<T>>& finished) {
                  (*handler)(finished.resultCount() > 0 ? finished.result() : std::optional<T>());
              })
        .onCanceled(insight, [handler] { (*handler)(std::optional<T>()); });
}

} // namespace

AnalysisClock& AnalysisClock::system()
{
    // Built on first use and kept until the program ends, so services can hold it by reference.
    static SystemAnalysisClock clock;
    return clock;
}

ObjectAnalysisService::ObjectAnalysisService(ObjectInsightsStore& insights, FileAnalyzing& analyzers,
                                             DeviceFileStore& deviceFiles, std::chrono::milliseconds analysisDelay,
                                             AnalysisClock& clock, QObject* parent)
    : QObject(parent), m_insights(insights), m_analyzers(analyzers), m_deviceFiles(deviceFiles),
      m_analysisDelay(analysisDelay), m_clock(clock), m_selectionLoader(new SelectionLoader(this))
{
    // Each outcome of the selection load, cancelled ones included, must arrive here, since parked
    // mesh reads are resumed from nowhere else.
    connect(m_selectionLoader, &SelectionLoader::loaded, this,
            [this](std::uint64_t, Object3D* record, const std::shared_ptr<SelectionLoader::Outcome>& outcome,
                   bool cancelled) { selectionLoaded(record, outcome, cancelled); });
}

ObjectAnalysisService::~ObjectAnalysisService()
{
    // The list is emptied before any callback runs, so a callback cannot disturb the loop. Without
    // this pass the shared insights would stay busy and block later mesh requests from other
    // windows too.
    for (WaitingRead& waiting : std::exchange(m_waitingForLoad, {})) {
        waiting.insight->setIsAnalyzingMesh(false);
        finish(waiting.done);
    }
}

std::optional<QByteArray> ObjectAnalysisService::bookmark(const Object3D& object) const
{
    // An object stored on the cloud but without a cloud bookmark falls through to the device
    // store's.
    if (object.isStoredOnCloud()) {
        if (auto cloud = object.cloudBookmarkData())
            return cloud;
    }
    return m_deviceFiles.bookmarkData(object);
}

bool ObjectAnalysisService::inCoolDown(const std::optional<QDateTime>& failedAt) const
{
    if (!failedAt)
        return false;
    // The bound is exclusive: with 300 seconds, a failure 299,999 ms old still blocks a new read,
    // one 300,000 ms old does not. The clock is injected, so the same comparison works on a
    // hand-moved time.
    return failedAt->msecsTo(m_clock.now()) < std::chrono::milliseconds(failureCoolDown).count();
}

void ObjectAnalysisService::recordLoadedMeshInspection(const MeshInspection& inspection, Object3D& object)
{
    // The insight and the record are updated separately: an earlier result may stay in the insight
    // while the record still takes these measures and the signal goes out for them.
    ObjectInsight* insight = m_insights.insight(object);
    const MeshInspection* current = insight->meshAnalysis();
    // A result already there stays, unless it lacks the topology this one brings (the load
    // derives it from the mesh it read, so the file is not read a second time for it).
    if (!current || (!current->topology && inspection.topology))
        insight->setMeshAnalysis(inspection);
    // Set even when the insight kept its earlier result, as that one then has topology too.
    if (inspection.topology)
        insight->hasFullMeshAnalysis = true;
    object.applyMeshInspection(inspection);
    emit objectMeasured(&object);
}

void ObjectAnalysisService::ensureMeshAnalysis(Object3D& object, const CancellationToken& cancellation, Done done,
                                               bool userRequested)
{
    // The checks run from cheapest to most specific, and nothing yields between testing the busy
    // flag and setting it, so two requests on the main thread cannot both start a read. A user's
    // request gets past an analysis without topology, but not past the cool-down or a read in
    // progress.
    ObjectInsight* insight = m_insights.insight(object);
    if (!object.fileFormat().supportsMeshAnalysis())
        return finish(done);
    if (const MeshInspection* current = insight->meshAnalysis()) {
        if (current->topology)
            return finish(done);
        // A full read that gave no topology counts as done until the file changes (the
        // insight is reset then) or the user asks again.
        if (insight->hasFullMeshAnalysis && !userRequested)
            return finish(done);
    }
    // The callback runs now although the other read is still going, so being called does not mean
    // that a result is there.
    if (insight->isAnalyzingMesh())
        return finish(done);
    const std::optional<QByteArray> bookmarkData = bookmark(object);
    if (!bookmarkData || inCoolDown(insight->meshAnalysisFailedAt))
        return finish(done);
    insight->setIsAnalyzingMesh(true);
    QPointer<ObjectAnalysisService> self(this);
    // The record can be deleted during the delay, so it is held weakly. The insight is the timer's
    // context and may be captured as a plain pointer.
    QPointer<Object3D> target(&object);
    m_clock.sleep(m_analysisDelay, insight, [self, target, insight, bookmark = *bookmarkData, cancellation, done] {
        if (!self) {
            // The service went away during the delay. The flag belongs to the shared insight and
            // has to be cleared here, or this object could not be analysed again.
            insight->setIsAnalyzingMesh(false);
            return finish(done);
        }
        self->readMeshUnlessLoading(target, insight, bookmark, cancellation, done);
    });
}

void ObjectAnalysisService::readMeshUnlessLoading(QPointer<Object3D> object, ObjectInsight* insight, QByteArray bookmark,
                                                  CancellationToken cancellation, Done done)
{
    // The selection load is reading this very mesh and brings its analysis: wait to be told.
    if (object && !cancellation.isCancelled() && !insight->meshAnalysis() && m_selectionLoader->isAnalysing(*object)) {
        // The busy flag stays set while the read is parked, which keeps further requests from
        // adding a second entry. An insight that already holds an analysis without topology does
        // not wait: its read goes straight to the file.
        m_waitingForLoad.push_back({object, insight, std::move(bookmark), std::move(cancellation), std::move(done)});
        return;
    }
    readMesh(object, insight, bookmark, cancellation, done);
}

void ObjectAnalysisService::selectionLoaded(Object3D* record, const std::shared_ptr<SelectionLoader::Outcome>& outcome,
                                            bool cancelled)
{
    // The analysis is recorded before the parked reads resume, so that they find it. They go
    // through the same check again and may be parked anew if another load is inspecting their
    // mesh, which is why the loop walks a list already detached from the member.
    if (record && !cancelled && outcome->hasValue() && outcome->value().analysis)
        recordLoadedMeshInspection(*outcome->value().analysis, *record);
    // Every read that waited for a load no longer inspecting its mesh goes on: it finds the
    // analysis and ends, or reads the file when the load brought none.
    for (WaitingRead& waiting : std::exchange(m_waitingForLoad, {}))
        readMeshUnlessLoading(waiting.object, waiting.insight, std::move(waiting.bookmark),
                              std::move(waiting.cancellation), std::move(waiting.done));
}

void ObjectAnalysisService::readMesh(QPointer<Object3D> object, ObjectInsight* insight, QByteArray bookmark,
                                     CancellationToken cancellation, Done done)
{
    const MeshInspection* current = insight->meshAnalysis();
    // Checked again because the delay or the wait for a load may have brought cancellation, the
    // record's deletion or a complete analysis. An analysis without topology does not stop the
    // read.
    if (cancellation.isCancelled() || !object || (current && current->topology)) {
        insight->setIsAnalyzingMesh(false);
        return finish(done);
    }
    // The clock is captured by pointer because the service may be gone when the answer comes. It
    // must therefore outlive any read in progress.
    auto clock = &m_clock;
    QPointer<ObjectAnalysisService> self(this);
    await(m_analyzers.meshInspection(bookmark), insight,
          [self, object, insight, cancellation, done, clock](const std::optional<MeshInspection>& inspection) {
              // A cancelled read leaves neither result nor failure, so it starts no cool-down and
              // the next request may read at once.
              if (!cancellation.isCancelled()) {
                  if (inspection) {
                      // Success wipes the earlier failure, so an old failure time cannot hold back
                      // a later request.
                      insight->setMeshAnalysisFailed(false);
                      insight->meshAnalysisFailedAt.reset();
                      insight->setMeshAnalysis(inspection);
                      // Set even if the result has no topology; otherwise each automatic request
                      // would read the whole file again for the same answer.
                      insight->hasFullMeshAnalysis = true;
                      // The insight keeps the result even when the record has been deleted. The
                      // signal needs both record and service.
                      if (object) {
                          object->applyMeshInspection(*inspection);
                          if (self)
                              emit self->objectMeasured(object);
                      }
                  } else {
                      insight->setMeshAnalysisFailed(true);
                      insight->meshAnalysisFailedAt = clock->now();
                  }
              }
              // Cleared before the callback, which may itself ask for another analysis of this
              // object.
              insight->setIsAnalyzingMesh(false);
              finish(done);
          });
}

void ObjectAnalysisService::ensureFormatDetails(Object3D& object, const CancellationToken& cancellation, Done done)
{
    // The format is taken now and carried by value, so the later steps need no access to the
    // record.
    const ModelFileFormat format = object.fileFormat();
    if (!FormatDetailsLoader::hasDetails(format))
        return finish(done);
    ObjectInsight* insight = m_insights.insight(object);
    if (insight->formatDetails() || insight->isReadingFormatDetails())
        return finish(done);
    const std::optional<QByteArray> bookmarkData = bookmark(object);
    if (!bookmarkData || inCoolDown(insight->formatDetailsFailedAt))
        return finish(done);
    insight->setIsReadingFormatDetails(true);
    QPointer<ObjectAnalysisService> self(this);
    m_clock.sleep(m_analysisDelay, insight, [self, insight, format, bookmark = *bookmarkData, cancellation, done] {
        // Cancelling during the delay costs no file access. The flag is still cleared and the
        // callback still called.
        if (!self || cancellation.isCancelled()) {
            insight->setIsReadingFormatDetails(false);
            return finish(done);
        }
        auto clock = &self->m_clock;
        await(self->m_analyzers.formatDetails(format, bookmark), insight,
              [insight, cancellation, done, clock](const std::optional<FormatDetails>& details) {
                  if (!cancellation.isCancelled()) {
                      if (details) {
                          insight->setFormatDetails(details);
                          insight->formatDetailsFailedAt.reset();
                      } else {
                          // Only a read that ran and gave nothing, without being cancelled, starts
                          // the cool-down.
                          insight->formatDetailsFailedAt = clock->now();
                      }
                  }
                  insight->setIsReadingFormatDetails(false);
                  finish(done);
              });
    });
}

void ObjectAnalysisService::ensureThreeMFDetails(Object3D& object, const CancellationToken& cancellation, Done done)
{
    if (object.fileFormat() != ModelFileFormat::threeMF)
        return finish(done);
    readThreeMFDetails(object, m_analysisDelay, cancellation, std::move(done));
}

// Serves both the single request, which passes the settle delay, and the prefetch, which passes
// zero. Sharing the busy flag and failure time keeps the two from reading the same package at
// once.
void ObjectAnalysisService::readThreeMFDetails(Object3D& object, std::chrono::milliseconds delay,
                                               const CancellationToken& cancellation, Done done)
{
    ObjectInsight* insight = m_insights.insight(object);
    if (insight->threeMFDetails() || insight->isReadingThreeMFDetails())
        return finish(done);
    const std::optional<QByteArray> bookmarkData = bookmark(object);
    if (!bookmarkData || inCoolDown(insight->threeMFDetailsFailedAt))
        return finish(done);
    insight->setIsReadingThreeMFDetails(true);
    QPointer<ObjectAnalysisService> self(this);
    // Held as one callable so that it can run either from the timer or directly.
    auto read = [self, insight, bookmark = *bookmarkData, cancellation, done] {
        if (!self || cancellation.isCancelled()) {
            insight->setIsReadingThreeMFDetails(false);
            return finish(done);
        }
        auto clock = &self->m_clock;
        await(self->m_analyzers.threeMFDetails(bookmark), insight,
              [insight, cancellation, done, clock](const std::optional<ThreeMFDetails>& details) {
                  if (!cancellation.isCancelled()) {
                      if (details) {
                          insight->setThreeMFDetails(details);
                          insight->threeMFDetailsFailedAt.reset();
                      } else {
                          insight->threeMFDetailsFailedAt = clock->now();
                      }
                  }
                  insight->setIsReadingThreeMFDetails(false);
                  finish(done);
              });
    };
    // A zero delay skips the timer and asks the analyzers within this call, so prefetching does
    // not wait between packages.
    if (delay.count() > 0)
        m_clock.sleep(delay, insight, std::move(read));
    else
        read();
}

// Unlike the mesh and details reads, this one records no failure time: after a failed read the
// next request tries again without a cool-down.
void ObjectAnalysisService::ensureSTLReport(Object3D& object, const CancellationToken& cancellation, Done done)
{
    if (object.fileFormat() != ModelFileFormat::stl)
        return finish(done);
    ObjectInsight* insight = m_insights.insight(object);
    if (insight->stlAnalysis() || insight->isAnalyzingSTL())
        return finish(done);
    const std::optional<QByteArray> bookmarkData = bookmark(object);
    if (!bookmarkData)
        return finish(done);
    insight->setIsAnalyzingSTL(true);
    QPointer<ObjectAnalysisService> self(this);
    m_clock.sleep(m_analysisDelay, insight, [self, insight, bookmark = *bookmarkData, cancellation, done] {
        if (!self || cancellation.isCancelled()) {
            insight->setIsAnalyzingSTL(false);
            return finish(done);
        }
        await(self->m_analyzers.stlReport(bookmark), insight,
              [insight, cancellation, done](const std::optional<STLFileReport>& report) {
                  if (!cancellation.isCancelled() && report)
                      insight->setStlAnalysis(report);
                  insight->setIsAnalyzingSTL(false);
                  finish(done);
              });
    });
}

// No delay, token or callback here; the flag alone prevents a second lookup. When no location is
// found the insight stays empty, and a later call asks again.
void ObjectAnalysisService::locateFileIfNeeded(Object3D& object)
{
    ObjectInsight* insight = m_insights.insight(object);
    if (insight->fileLocation() || insight->isLocatingFile)
        return;
    const std::optional<QByteArray> bookmarkData = bookmark(object);
    if (!bookmarkData)
        return;
    insight->isLocatingFile = true;
    await(m_analyzers.fileLocation(*bookmarkData), insight,
          [insight](const std::optional<FileLocationKind>& location) {
              insight->isLocatingFile = false;
              if (location)
                  insight->setFileLocation(location);
          });
}

void ObjectAnalysisService::prefetchThreeMFDetails(const QList<Object3D*>& objects,
                                                   const CancellationToken& cancellation, Done done)
{
    // The run may last longer than some of the records, so they are held weakly and a deleted one
    // reads as null. The list itself is shared by all steps instead of being copied into each
    // callback.
    auto list = std::make_shared<QList<QPointer<Object3D>>>();
    for (Object3D* object : objects)
        list->append(object);
    prefetchNext(list, 0, cancellation, std::move(done));
}

void ObjectAnalysisService::prefetchNext(std::shared_ptr<QList<QPointer<Object3D>>> objects, qsizetype index,
                                         CancellationToken cancellation, Done done)
{
    // Skips deleted records and other formats. For an STL, a 3MF, a deleted record and a 3MF, the
    // steps read index 1, then index 3, then find index 4 past the end and finish.
    while (index < objects->size()
           && (!objects->at(index) || objects->at(index)->fileFormat() != ModelFileFormat::threeMF))
        ++index;
    if (index >= objects->size() || cancellation.isCancelled())
        return finish(done);
    QPointer<ObjectAnalysisService> self(this);
    // The next object starts only from this one's callback, so the chain has at most one read of
    // its own in progress. A failed, cooling or already read object calls back too, and the chain
    // moves on.
    readThreeMFDetails(*objects->at(index), std::chrono::milliseconds(0), cancellation,
                       [self, objects, index, cancellation, done] {
                           // Without the service nothing can read the remaining objects, so the
                           // chain ends here and still tells the caller.
                           if (!self)
                               return finish(done);
                           self->prefetchNext(objects, index + 1, cancellation, done);
                       });
}
