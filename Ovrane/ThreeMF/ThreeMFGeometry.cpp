#include "ThreeMF/ThreeMFGeometry.h"

#include "Concurrency/ParallelFor.h"
#include "Memory/UnsetAllocator.h"

#include <algorithm>
#include <cmath>

namespace ThreeMFGeometry {
namespace {

// Sized for every triangle at once, left unset: the threads write each value once.
using Floats = std::vector<float, UnsetAllocator<float>>;
struct FlatBuffers {
    Floats vertices; // x, y, z per vertex
    Floats normals;
    std::size_t vertexFloats = 0; // how many are written
};

// Triangles are made flat in parts of this many on several threads.
constexpr std::size_t partTriangles = 65'536;

// Writes a flat triangle (its three corners and their face normal) at vertex and normal.
inline void writeFlatTriangle(const std::array<float, 3>& a, const std::array<float, 3>& b, const std::array<float, 3>& c,
                              float* vertex, float* normal)
{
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
}

// Appends the whole valid triangles of indices as flat triangles; returns their new indices
// (empty when none is valid). The buffers have room for every triangle already. The parts
// first count their valid triangles, then each writes its own at the place the counts give,
// so the outcome is that of one pass in order.
std::vector<std::uint32_t> appendFlatTriangles(std::span<const std::array<float, 3>> positions,
                                               std::span<const std::uint32_t> indices, FlatBuffers& into)
{
    const std::size_t count = positions.size();
    const std::size_t triangles = indices.size() / 3;
    const auto isValid = [&](std::size_t t) {
        return indices[3 * t] < count && indices[3 * t + 1] < count && indices[3 * t + 2] < count;
    };
    const std::size_t partCount = (triangles + partTriangles - 1) / partTriangles;
    std::vector<std::size_t> partStart(partCount + 1, 0);
    ParallelFor::run(partCount, [&](std::size_t part, std::size_t) {
        std::size_t valid = 0;
        for (std::size_t t = part * partTriangles, last = std::min(triangles, t + partTriangles); t < last; ++t)
            valid += isValid(t);
        partStart[part + 1] = valid;
    });
    for (std::size_t part = 0; part < partCount; ++part)
        partStart[part + 1] += partStart[part];
    // 32-bit indices: a geometry cannot address more vertices; the triangles past that are left out.
    const std::size_t firstVertex = into.vertexFloats / 3;
    const std::size_t emittedCount = std::min(partStart[partCount], (std::size_t(UINT32_MAX) - firstVertex) / 3);
    std::vector<std::uint32_t> emitted(3 * emittedCount);
    ParallelFor::run(partCount, [&](std::size_t part, std::size_t) {
        std::size_t at = partStart[part];
        for (std::size_t t = part * partTriangles, last = std::min(triangles, t + partTriangles);
             t < last && at < emittedCount; ++t) {
            if (!isValid(t))
                continue;
            const std::size_t vertex = firstVertex + 3 * at;
            writeFlatTriangle(positions[indices[3 * t]], positions[indices[3 * t + 1]], positions[indices[3 * t + 2]],
                              into.vertices.data() + 3 * vertex, into.normals.data() + 3 * vertex);
            emitted[3 * at] = std::uint32_t(vertex);
            emitted[3 * at + 1] = std::uint32_t(vertex + 1);
            emitted[3 * at + 2] = std::uint32_t(vertex + 2);
            ++at;
        }
    });
    into.vertexFloats += 9 * emittedCount;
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
    buffers.vertices.resize((indices.size() - indices.size() % 3) * 3);
    buffers.normals.resize(buffers.vertices.size());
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

    // Triangles left out leave room unused at the end.
    buffers.vertices.resize(buffers.vertexFloats);
    buffers.normals.resize(buffers.vertexFloats);
    const auto vectorCount = std::int64_t(buffers.vertexFloats / 3);
    std::vector<GeometrySource> sources;
    sources.push_back(GeometrySource::make(GeometrySource::Semantic::vertex, GeometryBuffer::adopt(std::move(buffers.vertices)),
                                           vectorCount, 3, true, 4, 0, 12));
    sources.push_back(GeometrySource::make(GeometrySource::Semantic::normal, GeometryBuffer::adopt(std::move(buffers.normals)),
                                           vectorCount, 3, true, 4, 0, 12));
    return std::make_shared<SceneGeometry>(std::move(sources), std::move(elements), std::move(materials));
}

} // namespace ThreeMFGeometry
