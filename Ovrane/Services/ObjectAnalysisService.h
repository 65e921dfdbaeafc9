#pragma once

#include "Concurrency/CancellationToken.h"
#include "Geometry/MeshInspection.h"
#include "Services/SelectionLoader.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class DeviceFileStore;
class FileAnalyzing;
#include "Store/Object3D.h"
class ObjectInsight;
class ObjectInsightsStore;

// The time the analysis service waits on: the wall clock for failure times, and timers for
// the settle delay. Tests give a clock they move by hand.
class AnalysisClock {
public:
    virtual ~AnalysisClock() = default;
    virtual QDateTime now() const = 0;
    // Calls `wake` on the main thread once the duration has passed (never before, never
    // synchronously); nothing once `context` is gone.
    virtual void sleep(std::chrono::milliseconds duration, QObject* context, std::function<void()> wake) = 0;

    // The system's clock and Qt's timers.
    static AnalysisClock& system();
};

// The per-object analyses too slow to run for every catalogue object: the full mesh analysis,
// the details of a USDZ/OBJ/PLY/DAE/glTF/GLB file, the details of a 3MF package, the STL
// report and the file's storage location. Each runs only when a view asks, at most once at a
// time per object (the busy flag of the shared insight, tested and set on the main thread),
// after a settle delay that lets an abandoned request die; failed mesh analyses and details
// reads are not tried again within the cool-down. Results go into the object's insight; a
// mesh analysis also goes into the catalogue record.
//
// The window's selection load (its SelectionLoader, held here) reads the selected object's
// file once for the preview and derives the full mesh analysis from that read: a mesh
// analysis asked for while such a load runs for the same object waits for its outcome (it is
// told, never polls) and reads the file itself only when the load brought no analysis.
//
// One service per window; all share the application's insight store, so busy flags and
// cool-downs hold across windows. Main thread only. The asynchronous operations take the
// caller's cancellation token (looked at after the settle delay and after the read; a read in
// progress runs to its end and only its result is dropped) and call `done` when they end,
// whichever way.
class ObjectAnalysisService : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void()>;

    static constexpr std::chrono::milliseconds defaultAnalysisDelay{250};
    static constexpr std::chrono::seconds failureCoolDown{300};

    ObjectAnalysisService(ObjectInsightsStore& insights, FileAnalyzing& analyzers, DeviceFileStore& deviceFiles,
                          std::chrono::milliseconds analysisDelay = defaultAnalysisDelay,
                          AnalysisClock& clock = AnalysisClock::system(), QObject* parent = nullptr);
    // Lets the analyses still waiting for a load go (their busy flags cleared).
    ~ObjectAnalysisService() override;

    ObjectInsightsStore& insights() const { return m_insights; }
    std::chrono::milliseconds analysisDelay() const { return m_analysisDelay; }
    // The window's one read of the selected object's file, which the preview asks for.
    SelectionLoader& selectionLoader() const { return *m_selectionLoader; }

    // The selection load derived an analysis from the mesh it read: kept when the insight has
    // none (or only one without topology while this one has it); the record takes it always.
    void recordLoadedMeshInspection(const MeshInspection& inspection, Object3D& object);
    // `userRequested` reads the file again even after a full analysis that gave no topology.
    void ensureMeshAnalysis(Object3D& object, const CancellationToken& cancellation = {}, Done done = {},
                            bool userRequested = false);
    void ensureFormatDetails(Object3D& object, const CancellationToken& cancellation = {}, Done done = {});
    void ensureThreeMFDetails(Object3D& object, const CancellationToken& cancellation = {}, Done done = {});
    void ensureSTLReport(Object3D& object, const CancellationToken& cancellation = {}, Done done = {});
    // Returns at once; the answer is written when it comes.
    void locateFileIfNeeded(Object3D& object);
    // One 3MF object after another at background priority, without settle delay.
    void prefetchThreeMFDetails(const QList<Object3D*>& objects, const CancellationToken& cancellation = {},
                                Done done = {});

    // The bookmark the analyses read: the cloud one of an object stored there, else the
    // device store's.
    std::optional<QByteArray> bookmark(const Object3D& object) const;

signals:
    // A mesh analysis went into the object's record (its measures): the window saves it, so
    // that no change lingers unsaved in the context every window shares.
    void objectMeasured(Object3D* object);

private:
    bool inCoolDown(const std::optional<QDateTime>& failedAt) const;
    void readThreeMFDetails(Object3D& object, std::chrono::milliseconds delay, const CancellationToken& cancellation,
                            Done done);
    // A read of the mesh waiting for the selection load of its object.
    struct WaitingRead {
        QPointer<Object3D> object;
        ObjectInsight* insight;
        QByteArray bookmark;
        CancellationToken cancellation;
        Done done;
    };
    void readMeshUnlessLoading(QPointer<Object3D> object, ObjectInsight* insight, QByteArray bookmark,
                               CancellationToken cancellation, Done done);
    void selectionLoaded(Object3D* record, const std::shared_ptr<SelectionLoader::Outcome>& outcome, bool cancelled);
    void readMesh(QPointer<Object3D> object, ObjectInsight* insight, QByteArray bookmark,
                  CancellationToken cancellation, Done done);
    void prefetchNext(std::shared_ptr<QList<QPointer<Object3D>>> objects, qsizetype index,
                      CancellationToken cancellation, Done done);

    ObjectInsightsStore& m_insights;
    FileAnalyzing& m_analyzers;
    DeviceFileStore& m_deviceFiles;
    std::chrono::milliseconds m_analysisDelay;
    AnalysisClock& m_clock;
    SelectionLoader* m_selectionLoader;
    std::vector<WaitingRead> m_waitingForLoad;
};
