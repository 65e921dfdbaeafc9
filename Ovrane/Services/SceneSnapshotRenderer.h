#pragma once

#include "Concurrency/CancellationToken.h"
#include "SceneGraph/Scene.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>

#include <functional>
#include <optional>

// Square still images of catalogued models without a window: thumbnails (320 px) and the
// image classifier's input (512 px). A request reads the object's file through its bookmark
// on this device, frames a 50° camera on the loaded scene and draws it with the process's
// off-screen renderer (four samples a pixel, supersampled; default lighting, transparent
// background).
//
// Requests from anywhere run strictly one after another in the order they were made: a
// request's file is read only once the previous request's image exists. Every failure gives
// no image and leaves no trace. A request cancelled before its turn reads nothing; one
// cancelled during its load stops it; one cancelled while drawn is stopped by the renderer.
namespace SceneSnapshotRenderer {

inline constexpr int thumbnailSize = 320;
inline constexpr int classificationSize = 512;
inline constexpr double fieldOfView = 50;
// The side of the cells a model finer than its image is clustered by, in pixels where the
// framed model comes nearest to the camera.
inline constexpr double clusterCellPixels = 0.5;

// On the GUI thread while it is idle: makes the chain's thread, then starts the OpenGL driver
// on the shared renderer's thread, so the first image or 3D view waits for neither. In that
// order: a thread made while the driver loads waits for the loader's lock.
void startInBackground();

// On the GUI thread. No bookmark gives no image at once, without queueing anything.
QFuture<std::optional<QImage>> renderSnapshot(const std::optional<QByteArray>& bookmark, int size,
                                              const CancellationToken& cancellation = CancellationToken::none());

// The image of a scene already loaded: framed and drawn the same way (any thread; the scene
// is the renderer's from now on). The token goes with the drawing: cancelled, the renderer
// drops it (or stops it between two flushed runs) and there is no image.
std::optional<QImage> renderScene(Scene scene, int size,
                                  const CancellationToken& cancellation = CancellationToken::none());

// For tests: called on the chain's thread when a request starts reading its file.
void setLoadObserverForTesting(std::function<void(const QString& path)> observer);

} // namespace SceneSnapshotRenderer
