#pragma once

#include "Vision/ClassificationObservation.h"
#include "Vision/ShapeMeasures.h"

#include <QFuture>
#include <QImage>
#include <QStringList>

#include <vector>

class DeviceFileStore;
class Object3D;

// Names what an object looks like: a 512-pixel snapshot of the model and its mesh measures go
// through the image classifier (`Platform/Vision`), and the identifiers it is surest of come
// back, best first. Never fails: a missing snapshot or a refused classification is logged
// (category "ovrane.ObjectClassifier", the object's name kept private) and gives an empty list.
namespace ObjectClassifier {

// Observations at or below this confidence are dropped.
inline constexpr float minimumConfidence = 0.1f;
inline constexpr int maximumIdentifiers = 5;

// The identifiers kept of a classification: confidence strictly above 0.1, highest first (equal
// confidences keep the classifier's order), at most five.
QStringList keptIdentifiers(std::vector<ClassificationObservation> observations);

// Classifies a snapshot already made (none: logged with the name, empty list).
QStringList classifySnapshot(const std::optional<QImage>& snapshot, const ShapeMeasures& measures,
                             const QString& objectName);

// The measures the catalogue stored for the object, when it has them.
std::optional<ShapeMeasures> storedMeasures(const Object3D& object);

// On the GUI thread. The snapshot is drawn on the snapshots chain, then the image classified
// on the general pool (without stored measures the mesh is measured from the file there
// first): the future finishes without the GUI thread, which continues with .then(context, …).
QFuture<QStringList> classifyObject(const Object3D& object, const DeviceFileStore& files);

} // namespace ObjectClassifier
