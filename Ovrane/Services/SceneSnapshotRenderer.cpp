#include "Services/SceneSnapshotRenderer.h"

#include "Bookmarks/Bookmark.h"
#include "Concurrency/BackgroundTask.h"
#include "Formats/ModelFileFormat.h"
#include "Preview/CameraFraming.h"
#include "Render/OffscreenRenderer.h"
#include "Services/AppSceneLoading.h"

#include <QFileInfo>
#include <QMutex>
#include <QThreadPool>

namespace SceneSnapshotRenderer {

namespace {

QMutex observerMutex;
std::function<void(const QString&)> loadObserver;

std::optional<Scene> loadFromBookmark(const QByteArray& bookmark, const CancellationToken& cancellation)
{
    const auto resolved = Bookmark::resolve(bookmark);
    if (!resolved)
        return std::nullopt;
    // Opening a file needs no grant here: the resolved location is read as it is.
    const QString path = resolved->url.toLocalFile();
    {
        const QMutexLocker lock(&observerMutex);
        if (loadObserver)
            loadObserver(path);
    }
    // The format comes from the file found, not from what the catalogue recorded.
    const ModelFileFormat format = ModelFileFormat::fromFileExtension(QFileInfo(path).suffix().toLower());
    auto scene = AppSceneLoading::sharedSceneLoader().loadScene(path, format, cancellation);
    if (!scene)
        return std::nullopt;
    return std::move(scene).value();
}

} // namespace

std::optional<QImage> renderScene(Scene loaded, int size, const CancellationToken& cancellation)
{
    Scene scene = CameraFraming::repairedZeroScales(loaded);
    auto camera = CameraFraming::cameraNode(scene, std::nullopt, fieldOfView);
    scene.rootNode()->addChild(camera);
    OffscreenRenderer::Request request{std::move(scene), camera, size, size, 4, {0, 0, 0, 0}};
    request.cancellation = cancellation;
    request.supersamples = true; // one image, often the only one its process makes
    auto reply = OffscreenRenderer::shared().render(std::move(request)).get();
    if (!reply)
        return std::nullopt;
    return std::move(reply).value();
}

void startInBackground()
{
    // The chain's only thread is kept for good once made.
    WorkPools::snapshots().start([] {});
    OffscreenRenderer::startDriverInBackground();
}

QFuture<std::optional<QImage>> renderSnapshot(const std::optional<QByteArray>& bookmark, int size,
                                              const CancellationToken& cancellation)
{
    if (!bookmark)
        return BackgroundTask::ready<std::optional<QImage>>(std::nullopt);
    // Made here, on the GUI thread, where its surface must live. The driver starts on the
    // renderer's thread (a tenth of a second); the surface is made by this thread afterwards,
    // which waits for no reply of the renderer.
    OffscreenRenderer::shared(OffscreenRenderer::SurfaceTiming::afterContext);
    return BackgroundTask::runValue(WorkPools::snapshots(), [data = *bookmark, size, cancellation] {
        std::optional<QImage> image;
        if (!cancellation.isCancelled()) {
            auto scene = loadFromBookmark(data, cancellation);
            if (scene)
                image = renderScene(std::move(*scene), size, cancellation);
        }
        return image;
    });
}

void setLoadObserverForTesting(std::function<void(const QString&)> observer)
{
    const QMutexLocker lock(&observerMutex);
    loadObserver = std::move(observer);
}

} // namespace SceneSnapshotRenderer
