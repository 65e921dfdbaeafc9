/*
 * Computes vertex positions in single precision, pairs them with an index list and hands both over
 * as a new geometry, holding no state between calls.
 */
#include "SceneGraph/SceneShapes.h"

#include <array>
#include <cmath>
#include <numbers>

namespace SceneShapes {

std::shared_ptr<SceneGeometry> sphere(double radius, int segments, int rings)
{
    // Fewer than 3 segments or 2 rings would enclose no volume, and zero would divide by zero in
    // the angles below.
    segments = std::max(segments, 3);
    rings = std::max(rings, 2);
    std::vector<std::array<float, 3>> positions, normals;
    for (int r = 0; r <= rings; ++r) {
        const double theta = std::numbers::pi * r / rings;
        // Runs to segments inclusive, so the seam's vertices are stored twice, at angle 0 and at
        // 2π; each row then has segments + 1 entries and no index wraps round.
        for (int s = 0; s <= segments; ++s) {
            const double phi = 2 * std::numbers::pi * s / segments;
            const std::array<float, 3> n{float(std::sin(theta) * std::cos(phi)), float(std::cos(theta)),
                                         float(std::sin(theta) * std::sin(phi))};
            // With the centre at the origin, the unit direction is both the normal and, times the
            // radius, the position.
            normals.push_back(n);
            positions.push_back({float(n[0] * radius), float(n[1] * radius), float(n[2] * radius)});
        }
    }
    std::vector<std::uint32_t> indices;
    const int row = segments + 1;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // b lies one ring below a: with 24 segments, r = 1 and s = 0 give a = 25 and b = 50,
            // hence triangles 25, 26, 50 and 26, 51, 50.
            const std::uint32_t a = std::uint32_t(r * row + s), b = a + std::uint32_t(row);
            // Counter-clockwise seen from outside.
            indices.insert(indices.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    std::vector<GeometrySource> sources;
    sources.push_back(GeometrySource::makeVectors(GeometrySource::Semantic::vertex, positions));
    sources.push_back(GeometrySource::makeVectors(GeometrySource::Semantic::normal, normals));
    std::vector<GeometryElement> elements;
    elements.push_back(GeometryElement::makeTriangles(std::move(indices)));
    return std::make_shared<SceneGeometry>(std::move(sources), std::move(elements),
                                           std::vector{std::make_shared<SceneMaterial>()});
}

std::shared_ptr<SceneGeometry> lines(const std::vector<SceneVector3>& points, const std::vector<std::uint16_t>& pairs)
{
    std::vector<std::array<float, 3>> positions;
    positions.reserve(points.size());
    for (const auto& p : points)
        positions.push_back({float(p.x), float(p.y), float(p.z)});
    std::vector<std::uint16_t> indices = pairs;
    // Counted before the indices are moved away below; an odd last index forms no segment.
    const auto count = std::int64_t(indices.size() / 2);
    return SceneGeometry::make(GeometrySource::makeVectors(GeometrySource::Semantic::vertex, positions),
                               GeometryElement::make(GeometryElement::PrimitiveType::line,
                                                     GeometryBuffer::adopt(std::move(indices)), count, 2));
}

} // namespace SceneShapes
