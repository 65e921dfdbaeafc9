#include "SceneGraph/SceneGeometry.h"

#include "Concurrency/ParallelFor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
            std::int64_t j = std::int64_t(part) * partSize;
#if defined(__SSE2__)
            // Single-precision positions (nearly all) a vector at a time: four floats are loaded
            // for three, so the last position of the buffer is left to the loop below.
            if (source->bytesPerComponent == 4) {
                const std::byte* base = source->data.data() + source->dataOffset;
                const auto available = std::int64_t(source->data.size()) - source->dataOffset;
                const std::int64_t stride = source->dataStride;
                const std::int64_t wide = available < 16 ? 0 : std::min(last, (available - 16) / stride + 1);
                const __m128i exponent = _mm_set1_epi32(0x7f800000);
                __m128 lo = _mm_set1_ps(inf), hi = _mm_set1_ps(-inf);
                for (; j < wide; ++j) {
                    const __m128 p = _mm_loadu_ps(reinterpret_cast<const float*>(base + j * stride));
                    const __m128i e = _mm_and_si128(_mm_castps_si128(p), exponent);
                    // A coordinate whose exponent is all ones is an infinity or not a number.
                    if ((_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(e, exponent))) & 7) != 0)
                        continue;
                    // Operands in this order keep the earlier value on a tie, as std::min and
                    // std::max do (it tells 0 from -0).
                    lo = _mm_min_ps(p, lo);
                    hi = _mm_max_ps(p, hi);
                }
                alignas(16) float l[4], h[4];
                _mm_store_ps(l, lo);
                _mm_store_ps(h, hi);
                for (int k = 0; k < 3; ++k) {
                    b.lo[k] = std::min(b.lo[k], l[k]);
                    b.hi[k] = std::max(b.hi[k], h[k]);
                }
            }
#endif
            for (; j < last; ++j) {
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
