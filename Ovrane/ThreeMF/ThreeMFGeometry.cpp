#include "ThreeMF/ThreeMFGeometry.h"

#include <cmath>

namespace ThreeMFGeometry {
namespace {

struct FlatBuffers {
    std::vector<float> vertices; // x, y, z per vertex
    std::vector<float> normals;
};

// Appends the whole valid triangles of indices as flat triangles; returns their new indices
// (empty when none is valid). The buffers have room for every triangle already.
std::vector<std::uint32_t> appendFlatTriangles(std::span<const std::array<float, 3>> positions,
                                               std::span<const std::uint32_t> indices, FlatBuffers& into)
{
    std::vector<std::uint32_t> emitted(indices.size() - indices.size() % 3);
    const std::size_t count = positions.size();
    const std::size_t start = into.vertices.size();
    into.vertices.resize(start + emitted.size() * 3);
    into.normals.resize(into.vertices.size());
    float* vertex = into.vertices.data() + start;
    float* normal = into.normals.data() + start;
    std::uint32_t* out = emitted.data();
    for (std::size_t t = 0; t + 3 <= indices.size(); t += 3) {
        const std::uint32_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
        if (i0 >= count || i1 >= count || i2 >= count)
            continue;
        // 32-bit indices: a geometry cannot address more vertices.
        const std::size_t base = std::size_t(vertex - into.vertices.data()) / 3;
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
        for (const auto* corner : {&a, &b, &c}) {
            vertex[0] = (*corner)[0];
            vertex[1] = (*corner)[1];
            vertex[2] = (*corner)[2];
            vertex += 3;
            normal[0] = nx;
            normal[1] = ny;
            normal[2] = nz;
            normal += 3;
        }
        const auto first = std::uint32_t(base);
        out[0] = first;
        out[1] = first + 1;
        out[2] = first + 2;
        out += 3;
    }
    // Triangles left out leave room unused at the end.
    into.vertices.resize(std::size_t(vertex - into.vertices.data()));
    into.normals.resize(into.vertices.size());
    emitted.resize(std::size_t(out - emitted.data()));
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
