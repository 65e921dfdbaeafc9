#include "ThreeMF/ThreeMFGeometry.h"

#include <cmath>

namespace ThreeMFGeometry {
namespace {

struct FlatBuffers {
    std::vector<float> vertices; // x, y, z per vertex
    std::vector<float> normals;
};

// Appends the whole valid triangles of indices as flat triangles; returns their new indices
// (empty when none is valid).
std::vector<std::uint32_t> appendFlatTriangles(std::span<const std::array<float, 3>> positions,
                                               std::span<const std::uint32_t> indices, FlatBuffers& into)
{
    std::vector<std::uint32_t> emitted;
    const std::size_t count = positions.size();
    emitted.reserve(indices.size() - indices.size() % 3);
    for (std::size_t t = 0; t + 3 <= indices.size(); t += 3) {
        const std::uint32_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
        if (i0 >= count || i1 >= count || i2 >= count)
            continue;
        // 32-bit indices: a geometry cannot address more vertices.
        const std::size_t base = into.vertices.size() / 3;
        if (base + 3 > std::size_t(UINT32_MAX))
            break;
        const auto& a = positions[i0];
        const auto& b = positions[i1];
        const auto& c = positions[i2];
        const float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
        const float vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
        float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const float squared = nx * nx + ny * ny + nz * nz;
        if (squared > 0) {
            const float length = std::sqrt(squared);
            nx /= length;
            ny /= length;
            nz /= length;
        } else {
            nx = 0, ny = 1, nz = 0;
        }
        into.vertices.insert(into.vertices.end(), {a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]});
        into.normals.insert(into.normals.end(), {nx, ny, nz, nx, ny, nz, nx, ny, nz});
        const auto first = std::uint32_t(base);
        emitted.insert(emitted.end(), {first, first + 1, first + 2});
    }
    return emitted;
}

std::shared_ptr<SceneMaterial> makeMaterial(const std::optional<ThreeMFColor>& color)
{
    auto material = std::make_shared<SceneMaterial>();
    if (color)
        material->diffuse = {float(color->red), float(color->green), float(color->blue), float(color->alpha)};
    material->isDoubleSided = true;
    return material;
}

} // namespace

std::shared_ptr<SceneGeometry> makeThreeMFGeometry(std::span<const std::array<float, 3>> positions,
                                                   std::span<const std::uint32_t> indices,
                                                   std::span<const ThreeMFMaterialGroup> materialGroups)
{
    FlatBuffers buffers;
    buffers.vertices.reserve((indices.size() - indices.size() % 3) * 3);
    buffers.normals.reserve(buffers.vertices.capacity());
    std::vector<GeometryElement> elements;
    std::vector<std::shared_ptr<SceneMaterial>> materials;

    if (materialGroups.empty()) {
        auto emitted = appendFlatTriangles(positions, indices, buffers);
        if (!emitted.empty()) {
            elements.push_back(GeometryElement::makeTriangles(std::move(emitted)));
            materials.push_back(makeMaterial(std::nullopt));
        }
    }
    for (const ThreeMFMaterialGroup& group : materialGroups) {
        if (group.firstTriangle < 0 || group.firstTriangle >= group.endTriangle
            || std::uint64_t(group.endTriangle) > indices.size() / 3)
            continue;
        const auto lower = std::size_t(group.firstTriangle) * 3;
        const auto upper = std::size_t(group.endTriangle) * 3;
        auto emitted = appendFlatTriangles(positions, indices.subspan(lower, upper - lower), buffers);
        if (emitted.empty())
            continue;
        elements.push_back(GeometryElement::makeTriangles(std::move(emitted)));
        materials.push_back(makeMaterial(group.color));
    }

    std::vector<GeometrySource> sources;
    sources.push_back(GeometrySource::makeVectors(GeometrySource::Semantic::vertex, std::move(buffers.vertices)));
    sources.push_back(GeometrySource::makeVectors(GeometrySource::Semantic::normal, std::move(buffers.normals)));
    return std::make_shared<SceneGeometry>(std::move(sources), std::move(elements), std::move(materials));
}

} // namespace ThreeMFGeometry
