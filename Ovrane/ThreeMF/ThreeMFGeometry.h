#pragma once

#include "SceneGraph/SceneGeometry.h"
#include "ThreeMF/ThreeMFMaterialGroup.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// Flat-shaded scene geometry of a decoded 3MF mesh: three vertices and one face normal per
// triangle (vertices unshared so that faces stay flat), one triangle element of 32-bit indices
// and one double-sided material per non-empty colour group, white when the group has no
// colour. Never fails: invalid ranges, out-of-range indices and partial triangles are left out.
namespace ThreeMFGeometry {

std::shared_ptr<SceneGeometry> makeThreeMFGeometry(std::span<const std::array<float, 3>> positions,
                                                   std::span<const std::uint32_t> indices,
                                                   std::span<const ThreeMFMaterialGroup> materialGroups);

} // namespace ThreeMFGeometry
