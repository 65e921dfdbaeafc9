/*
 * Passes the clipping options to the renderer, as a default-constructed cut while they are off.
 */
#include "Preview/ClippingPlaneRenderer.h"

namespace ClippingPlaneRenderer {

SceneRenderer::Clipping frameClipping(const ClippingPlaneOptions& options)
{
    if (!options.isEnabled)
        return {};
    return {true, options.plane(), backFaceRed};
}

} // namespace ClippingPlaneRenderer
