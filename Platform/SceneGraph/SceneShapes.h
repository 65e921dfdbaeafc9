#pragma once

#include "SceneGraph/SceneGeometry.h"
#include "SceneGraph/SceneVector3.h"

#include <cstdint>
#include <memory>
#include <vector>

// Small geometries the preview draws over a model: markers and line figures. Each comes with
// one default material for the caller to colour.
namespace SceneShapes {

// A UV sphere of the radius around the origin, with normals.
std::shared_ptr<SceneGeometry> sphere(double radius, int segments = 24, int rings = 12);

// Line segments between the given points, as pairs of 16-bit indices (at most 65,536 points).
std::shared_ptr<SceneGeometry> lines(const std::vector<SceneVector3>& points, const std::vector<std::uint16_t>& pairs);

} // namespace SceneShapes
