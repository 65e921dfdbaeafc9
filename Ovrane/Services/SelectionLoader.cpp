/*
 * Reads the selected file on a background thread and hands the outcome back to the main thread. A
 * load cancels the one before, takes a fresh serial and starts `read`, which yields the scene and,
 * if asked, the inspection; a queued call then emits `loaded`. The worker uses captured copies
 * only, so `m_running` stays with the main thread.
 */
#include "Services/SelectionLoader.h"

#include "Concurrency/BackgroundPriority.h"
#include "Geometry/MeshInspector.h"
#include "ModelFiles/SceneLoader.h"
#include "Services/AppSceneLoading.h"
#include "SceneGraph/SceneHitTest.h"
#include "Store/Object3D.h"

#include <QCoreApplication>

SelectionLoader::SelectionLoader(QObject* parent) : QObject(parent)
{
}

SelectionLoader::~SelectionLoader()
{
    cancel();
}

SelectionLoader::Outcome SelectionLoader::read(const QString& path, ModelFileFormat format, bool analysing,
                                               const CancellationToken& cancellation)
{
    if (cancellation.isCancelled())
        return fail(SceneLoadingError::cancelled());
    auto parts = AppSceneLoading::sharedSceneLoader().loadParts(path, format, cancellation);
    if (!parts)
        return fail(parts.error());
    Scene scene = SceneLoader::makeScene(*parts);
    if (cancellation.isCancelled())
        return fail(SceneLoadingError::cancelled());
    // The hit-test hierarchy is built here, so the first click answers at once.
    SceneHitTest::prepare(*scene.rootNode());
    LoadedSelection loaded{std::move(scene), std::nullopt};
    if (analysing) {
        auto inspection = MeshInspector::inspect(*parts, MeshInspector::withTopology, cancellation);
        if (!inspection)
            return fail(SceneLoadingError::cancelled());
        loaded.analysis = *inspection;
    }
    return loaded;
}

std::uint64_t SelectionLoader::load(Object3D* record, const QString& path, ModelFileFormat format, bool analysing)
{
    // Must come before `m_running` is replaced: the old cancellation source goes with it.
    cancel();
    const std::uint64_t serial = ++m_serial;
    m_running = Running{serial, record, analysing, CancellationSource()};
    const CancellationToken cancellation = m_running->cancellation.token();
    QPointer<SelectionLoader> self(this);
    // Read and inspected below the GUI thread (the inspection's own threads too): the window
    // stays responsive while the processors are busy with it.
    BackgroundPriority::start([self, serial, path, format, analysing, cancellation] {
        auto outcome = std::make_shared<Outcome>(read(path, format, analysing, cancellation));
        // Posted to the application, not to the loader, which may be gone by then: `self` is
        // tested on the main thread only.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, serial, outcome, cancellation] {
                if (!self)
                    return;
                QPointer<Object3D> record;
                // Load 1 ending after load 2 began finds serial 2 here: it leaves the newer state
                // alone and is announced with a null record.
                if (self->m_running && self->m_running->serial == serial) {
                    record = self->m_running->record;
                    self->m_running.reset();
                }
                // The state is cleared before this, so a slot may start another load. A cancel
                // after the read finished still counts, though the outcome holds a scene.
                emit self->loaded(serial, record, outcome, cancellation.isCancelled());
            },
            Qt::QueuedConnection);
    });
    return serial;
}

// The entry stays until its outcome arrives, which is why `isAnalysing` also tests the token.
void SelectionLoader::cancel()
{
    if (m_running)
        m_running->cancellation.cancel();
}

bool SelectionLoader::isAnalysing(const Object3D& record) const
{
    return m_running && m_running->analysing && !m_running->cancellation.isCancelled() && m_running->record == &record;
}
