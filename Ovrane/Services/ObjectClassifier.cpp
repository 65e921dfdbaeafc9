/*
 * Turns an object into a short list of identifiers by drawing it, pairing the image with its
 * measures and filtering what the classifier answers. Everything needed from the record is copied
 * before the asynchronous part starts. Measures come from the catalogue when it has them, which
 * saves reading the mesh a second time. Snapshot and classification failures are logged and end as
 * an empty list, so a caller cannot tell them from an image that matched nothing.
 */
#include "Services/ObjectClassifier.h"

#include "Concurrency/BackgroundTask.h"
#include "FileAccess/DeviceFileStore.h"
#include "Geometry/MeshInspection.h"
#include "Logging/Log.h"
#include "Services/FileAnalyzers.h"
#include "Services/SceneSnapshotRenderer.h"
#include "Store/Object3D.h"
#include "Vision/ClassifyImageRequest.h"

#include <QThreadPool>

#include <algorithm>
#include <memory>

namespace ObjectClassifier {

namespace {

const char* const logCategory = "ObjectClassifier";

ShapeMeasures measuresOf(const MeshDimensions& dimensions, double volume, double surface)
{
    ShapeMeasures measures;
    measures.box = ShapeMeasures::Box{dimensions.width, dimensions.depth, dimensions.height};
    measures.volumeMM3 = volume;
    measures.surfaceAreaMM2 = surface;
    return measures;
}

} // namespace

QStringList keptIdentifiers(std::vector<ClassificationObservation> observations)
{
    // Written as a negated "greater than" so that a NaN confidence is dropped too; left in, it
    // would break the ordering the sort relies on.
    std::erase_if(observations, [](const ClassificationObservation& o) { return !(o.confidence > minimumConfidence); });
    // Confidences 0.5, 0.9, 0.1 and 0.5 lose the 0.1 and come out as 0.9, then the two 0.5 in
    // their original order.
    std::stable_sort(observations.begin(), observations.end(),
                     [](const auto& a, const auto& b) { return a.confidence > b.confidence; });
    QStringList identifiers;
    for (const auto& observation : observations) {
        // The cut comes after the sort, so it drops the least confident ones.
        if (identifiers.size() == maximumIdentifiers)
            break;
        identifiers.append(observation.identifier);
    }
    return identifiers;
}

QStringList classifySnapshot(const std::optional<QImage>& snapshot, const ShapeMeasures& measures,
                             const QString& objectName)
{
    if (!snapshot) {
        OVRANE_LOG_ERROR(logCategory).noquote()
            << QStringLiteral("Impossible de générer un aperçu pour %1").arg(Log::privateText(objectName));
        return {};
    }
    auto observations = ClassifyImageRequest(measures).perform(*snapshot);
    if (!observations) {
        OVRANE_LOG_ERROR(logCategory).noquote() << QStringLiteral("Échec de la classification Vision: %1")
                                                       .arg(Log::privateText(observations.error().description()));
        return {};
    }
    return keptIdentifiers(std::move(observations).value());
}

std::optional<ShapeMeasures> storedMeasures(const Object3D& object)
{
    // No geometry gives none rather than zeros, which tells the caller to measure the file.
    const auto geometry = object.storedPrintGeometry();
    if (!geometry)
        return std::nullopt;
    return measuresOf(geometry->dimensions, geometry->volumeMM3, geometry->surfaceAreaMM2);
}

QFuture<QStringList> classifyObject(const Object3D& object, const DeviceFileStore& files)
{
    // Bookmark, name and measures are copied here because the later steps run on other threads,
    // where the record must not be touched and may no longer exist.
    const std::optional<QByteArray> bookmark = files.bookmarkData(object);
    const QString name = object.name();
    const std::optional<ShapeMeasures> stored = storedMeasures(object);
    // The snapshot is asked for here, on the GUI thread, as the renderer wants. Everything after
    // it runs on the general pool: the answer needs no further turn of the GUI thread, so nothing
    // that waits on that thread can keep it from coming.
    return SceneSnapshotRenderer::renderSnapshot(bookmark, SceneSnapshotRenderer::classificationSize)
        .then(QtFuture::Launch::Sync,
              [bookmark, name, stored](std::optional<QImage> image) {
                  // The synchronous continuation only queues the work on the pool and returns a
                  // future of its own; unwrapping below merges the two, so the caller gets the
                  // list and not a nested future.
                  return BackgroundTask::runValue(WorkPools::general(), [image = std::move(image), bookmark, name, stored] {
                      // Stored measures win. Otherwise they start empty and stay so if the
                      // inspection fails, and the image is classified all the same.
                      ShapeMeasures measures = stored.value_or(ShapeMeasures{});
                      // Without stored measures the mesh is measured from its file, once it drew.
                      if (!stored && bookmark && image) {
                          // The callback answers that the inspection is never cancelled, so it
                          // runs to its end.
                          if (auto inspection = FileAnalyzers::inspectMesh(*bookmark, [] { return false; }))
                              measures = measuresOf(inspection->dimensions, inspection->volumeMM3(),
                                                    inspection->surfaceAreaMM2);
                      }
                      // Called even without an image, since this is where the missing snapshot is
                      // logged.
                      return classifySnapshot(image, measures, name);
                  });
              })
        .unwrap();
}

} // namespace ObjectClassifier
