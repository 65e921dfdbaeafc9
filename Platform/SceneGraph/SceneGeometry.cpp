#include "SceneGraph/SceneGeometry.h"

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
        constexpr float inf = std::numeric_limits<float>::infinity();
        float lo[3] = {inf, inf, inf};
        float hi[3] = {-inf, -inf, -inf};
        for (std::int64_t j = 0; j < n; ++j) {
            const auto p = source->position(j);
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
                continue;
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], p[std::size_t(k)]);
                hi[k] = std::max(hi[k], p[std::size_t(k)]);
            }
        }
        if (lo[0] <= hi[0])
            m_derived->box = SceneBox{{lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}};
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
