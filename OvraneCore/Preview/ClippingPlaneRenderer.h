#pragma once

#include "Preview/ClippingPlaneOptions.h"

#include "SceneGraph/Scene.h"
#include "SceneGraph/SceneMaterial.h"

#include <string>

// Applies the preview's clipping plane to the materials of a scene: a surface shader modifier
// that discards the fragments on the removed side of the plane and paints the back faces,
// seen through the cut, in solid red. Everything it needs lives on the materials: the
// modifier, its two arguments, the double-sided flag it forced and the surface modifier it
// set aside. Materials are edited on the main thread (a view may be drawing them).
namespace ClippingPlaneRenderer {

// Argument names the modifier reads, and what the renderer keeps on a clipped material.
inline constexpr const char* planeArgument = "ovraneClipPlane";                // four floats (a, b, c, d)
inline constexpr const char* enabledArgument = "ovraneClipEnabled";            // 1 on, 0 off
inline constexpr const char* wasDoubleSidedArgument = "ovraneClipWasDoubleSided"; // bool
inline constexpr const char* savedSurfaceModifierArgument = "ovraneClipSavedSurfaceModifier"; // text

// The red of the inside, in the renderer's linear space (about #DB2C14 on screen).
inline constexpr float backFaceRed[4] = {0.63f, 0.008f, 0.006f, 1.0f};

// The modifier text of the surface entry point, recognised by exact equality. A surface
// modifier is GLSL in two parts split by "#pragma body": declarations (each argument a
// uniform of its name), then statements that may read and change `_surface` (its view-space
// `position`, its `diffuse` colour), read `u_inverseViewTransform` and discard the fragment.
const std::string& clipShader();

// Installs the clip on every material of every geometry of the tree (the root, then its
// descendants) when the options are enabled, or removes it when they are not.
void apply(const ClippingPlaneOptions& options, const Scene& scene);
void apply(const ClippingPlaneOptions& options, SceneMaterial& material);

// Whether some material of the tree has a surface modifier mentioning ovraneClipPlane: the
// scene is shown clipped.
bool isClipped(const Scene& scene);

} // namespace ClippingPlaneRenderer
