#pragma once

#include "Preview/ClippingPlaneOptions.h"

#include "Render/SceneRenderer.h"

// What the preview's clipping setting asks of the renderer for each frame: the plane and the
// on/off flag, with the inside, seen through the cut, painted solid red. The setting never
// touches the scene or its materials, so a thumbnail drawn from the same scene is never cut.
namespace ClippingPlaneRenderer {

// The red of the inside, in the renderer's linear space (about #DB2C14 on screen).
inline constexpr SceneColor backFaceRed{0.63f, 0.008f, 0.006f, 1.0f};

// The frame's cut for the options: off while they are off (the plane is then meaningless).
SceneRenderer::Clipping frameClipping(const ClippingPlaneOptions& options);

} // namespace ClippingPlaneRenderer
