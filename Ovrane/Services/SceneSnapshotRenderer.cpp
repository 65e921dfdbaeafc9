#include "Services/SceneSnapshotRenderer.h"

#include "Bookmarks/Bookmark.h"
#include "Concurrency/BackgroundTask.h"
#include "Formats/ModelFileFormat.h"
#include "Preview/CameraFraming.h"
#include "Render/OffscreenRenderer.h"
#include "Services/AppSceneLoading.h"
#include "SceneGraph/VertexClustering.h"

#include <QFileInfo>
#include <QMutex>
#include <QThreadPool>

#include <cmath>
#include <numbers>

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

// The largest stretch of a transform's linear part: how much longer a length in the node's
// coordinates is in the root's.
double largestStretch(const SceneMatrix& m)
{
    double largest = 0;
    for (int column = 0; column < 3; ++column)
        largest = std::max(largest, std::hypot(double(m.at(0, column)), double(m.at(1, column)), double(m.at(2, column))));
    return largest;
}

void lightenDescendants(SceneNode& node, const SceneMatrix& toRoot, double cell, std::int64_t samples)
{
    for (const auto& child : node.children()) {
        const SceneMatrix childToRoot = toRoot * child->transform();
        if (const auto& geometry = child->geometry(); geometry && VertexClustering::triangleCount(*geometry) > samples) {
            const double stretch = largestStretch(childToRoot);
            if (stretch > 0 && std::isfinite(stretch)) {
                if (auto lighter = VertexClustering::clustered(*geometry, cell / stretch))
                    child->setGeometry(std::move(lighter));
            }
        }
        lightenDescendants(*child, childToRoot, cell, samples);
    }
}

// A geometry with more triangles than the image has samples (four a pixel) is drawn through a
// clustered stand-in (see VertexClustering), its cells a fraction of a pixel where the framed
// model comes nearest to the camera: the outline and the shading stay those of the full mesh,
// while a software rasteriser, which handles vertices on one thread, gets far fewer of them.
void lightenFineGeometry(Scene& scene, int size)
{
    const double r = CameraFraming::radius(scene);
    const double halfAngle = fieldOfView / 2 * std::numbers::pi / 180;
    const double distance = r / std::sin(halfAngle) * CameraFraming::distanceFactor;
    const double nearestPixel = 2 * (distance - r) * std::tan(halfAngle) / size;
    lightenDescendants(*scene.rootNode(), SceneMatrix::identity(), nearestPixel * clusterCellPixels,
                       4 * std::int64_t(size) * size);
}

} // namespace

std::optional<QImage> renderScene(Scene loaded, int size, const CancellationToken& cancellation)
{
    Scene scene = CameraFraming::repairedZeroScales(loaded);
    lightenFineGeometry(scene, size);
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
