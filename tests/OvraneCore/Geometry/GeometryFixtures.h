/*
 * Turns lists of plain triangles into scene geometry, nodes and parts, so that a test can state
 * its corners directly. A triangle list from cube() can be altered before part() wraps it.
 */
#pragma once

#include "Geometry/MeshPart.h"
#include "SceneGraph/SceneNode.h"

#include <array>
#include <cstdint>
#include <vector>

// Small meshes built in memory for the geometry tests.
namespace GeometryFixtures {

using Triangle = std::array<std::array<float, 3>, 3>;

// Corners are not shared: each triangle brings three positions of its own and the indices simply
// count up, so a cube has 36 positions for 8 distinct corners. Code that needs shared vertices has
// to weld them.
inline std::shared_ptr<SceneGeometry> soup(const std::vector<Triangle>& triangles)
{
    std::vector<float> xyz;
    for (const auto& t : triangles)
        for (const auto& p : t)
            xyz.insert(xyz.end(), p.begin(), p.end());
    std::vector<std::uint32_t> indices(triangles.size() * 3);
    for (std::uint32_t i = 0; i < indices.size(); ++i)
        indices[i] = i;
    return SceneGeometry::make(GeometrySource::makeVectors(GeometrySource::Semantic::vertex, std::move(xyz)),
                               GeometryElement::makeTriangles(std::move(indices)));
}

// A cube of the given side from the origin, 12 triangles wound outwards (or inwards).
inline std::vector<Triangle> cube(float s, bool outwards = true)
{
    const std::array<std::array<float, 3>, 8> v{{{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0},
                                                 {0, 0, s}, {s, 0, s}, {s, s, s}, {0, s, s}}};
    // Bottom, top, then the four sides, two triangles each, so cutting entries off the end opens a
    // side.
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    std::vector<Triangle> result;
    // Swapping the second and third corners reverses the winding, which turns the normal inwards.
    for (const auto& f : faces)
        result.push_back(outwards ? Triangle{v[size_t(f[0])], v[size_t(f[1])], v[size_t(f[2])]}
                                  : Triangle{v[size_t(f[0])], v[size_t(f[2])], v[size_t(f[1])]});
    return result;
}

// The part has no name, and its single node carries the whole mesh.
inline MeshPart part(const std::vector<Triangle>& triangles)
{
    return {std::nullopt, SceneNode::make(soup(triangles))};
}

} // namespace GeometryFixtures
