#include "SceneGraph/SceneGeometry.h"

#include "Concurrency/ParallelFor.h"

#include <algorithm>
#include <cmath>
#include <limits>

SceneGeometry::SceneGeometry(std::vector<GeometrySource> sources, std::vector<GeometryElement> elements,
                             std::vector<std::shared_ptr<SceneMaterial>> materials)
    : m_sources(std::move(sources)), m_elements(std::move(elements)), m_materials(std::move(materials))
{
}

std::shared_ptr<SceneGeometry> SceneGeometry::make(GeometrySource source, GeometryElement element)
{
    std::vector<GeometrySource> sources;
    sources.push_back(std::move(source));
    std::vector<GeometryElement> elements;
    elements.push_back(std::move(element));
    return std::make_shared<SceneGeometry>(std::move(sources), std::move(elements),
                                           std::vector{std::make_shared<SceneMaterial>()});
}

std::vector<const GeometrySource*> SceneGeometry::sources(GeometrySource::Semantic semantic) const
{
    std::vector<const GeometrySource*> result;
    for (const auto& s : m_sources)
        if (s.semantic == semantic)
            result.push_back(&s);
    return result;
}

const GeometrySource* SceneGeometry::vertexSource() const
{
    for (const auto& s : m_sources)
        if (s.semantic == GeometrySource::Semantic::vertex)
            return &s;
    return nullptr;
}

const std::optional<SceneBox>& SceneGeometry::boundingBox() const
{
    std::call_once(m_derived->boxOnce, [this] {
        const GeometrySource* source = vertexSource();
        if (!source)
            return;
        const std::int64_t n = source->readablePositionCount().value_or(0);
        // Large sources are measured in parts on several threads: the smallest and largest
        // values are the same whatever the parts.
        constexpr std::int64_t partSize = std::int64_t(1) << 18;
        const auto partCount = std::size_t((n + partSize - 1) / partSize);
        constexpr float inf = std::numeric_limits<float>::infinity();
        struct Bounds {
            float lo[3] = {inf, inf, inf};
            float hi[3] = {-inf, -inf, -inf};
        };
        std::vector<Bounds> parts(partCount);
        ParallelFor::run(partCount, [&](std::size_t part, std::size_t) {
            Bounds& b = parts[part];
            const std::int64_t last = std::min(n, std::int64_t(part + 1) * partSize);
            for (std::int64_t j = std::int64_t(part) * partSize; j < last; ++j) {
                const auto p = source->position(j);
                if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
                    continue;
                for (int k = 0; k < 3; ++k) {
                    b.lo[k] = std::min(b.lo[k], p[std::size_t(k)]);
                    b.hi[k] = std::max(b.hi[k], p[std::size_t(k)]);
                }
            }
        });
        Bounds all;
        for (const Bounds& b : parts)
            for (int k = 0; k < 3; ++k) {
                all.lo[k] = std::min(all.lo[k], b.lo[k]);
                all.hi[k] = std::max(all.hi[k], b.hi[k]);
            }
        if (all.lo[0] <= all.hi[0])
            m_derived->box = SceneBox{{all.lo[0], all.lo[1], all.lo[2]}, {all.hi[0], all.hi[1], all.hi[2]}};
    });
    return m_derived->box;
}

std::shared_ptr<SceneGeometry> SceneGeometry::copyWithOwnMaterials() const
{
    std::vector<std::shared_ptr<SceneMaterial>> materials;
    materials.reserve(m_materials.size());
    for (const auto& material : m_materials)
        materials.push_back(material ? std::make_shared<SceneMaterial>(*material) : std::make_shared<SceneMaterial>());
    // A drawer needs a material to hold what it does to the surface (the clip): a geometry
    // without any is drawn, and edited, through a default one of its own.
    if (materials.empty())
        materials.push_back(std::make_shared<SceneMaterial>());
    auto copy = std::make_shared<SceneGeometry>(m_sources, m_elements, std::move(materials));
    copy->m_derived = m_derived;
    return copy;
}
