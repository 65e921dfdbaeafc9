#include "SceneGraph/SceneGeometry.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

// The box the plain reading gives: every readable position whose three coordinates are finite.
std::optional<SceneBox> referenceBox(const GeometrySource& source)
{
    const std::int64_t n = source.readablePositionCount().value_or(0);
    constexpr float inf = std::numeric_limits<float>::infinity();
    float lo[3] = {inf, inf, inf}, hi[3] = {-inf, -inf, -inf};
    for (std::int64_t j = 0; j < n; ++j) {
        const auto p = source.position(j);
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            continue;
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[std::size_t(k)]);
            hi[k] = std::max(hi[k], p[std::size_t(k)]);
        }
    }
    if (!(lo[0] <= hi[0]))
        return std::nullopt;
    return SceneBox{{lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}};
}

} // namespace

// Layouts that the vector reading and the plain one must measure alike, bit for bit: tight and
// strided, with an offset, buffers that end right after the last position (its fourth float is
// not there), single and double precision, and coordinates that are not finite or signed zeros.
TEST(SceneGeometry, BoundingBoxMatchesThePlainReadingOnEveryLayout)
{
    struct Layout {
        std::int64_t count, offset, stride;
        int bytesPerComponent;
        bool onlyZeros = false; // every coordinate 0 or -0: which of the two a tie keeps shows
    };
    const Layout layouts[] = {{1, 0, 12, 4}, {2, 0, 12, 4},  {5, 4, 12, 4},       {300'000, 0, 12, 4},
                              {7, 8, 20, 4}, {40, 0, 16, 4}, {300'001, 12, 28, 4}, {9, 0, 24, 8},  {64, 0, 12, 4, true}};
    const float specials[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              std::nanf(""), 0.0f, -0.0f, 1e30f, -1e30f};
    std::mt19937 random(7);
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.count);
        const std::int64_t size = layout.offset + (layout.count - 1) * layout.stride + 3 * layout.bytesPerComponent;
        std::vector<std::byte> bytes(std::size_t(size), std::byte{0x5a});
        for (std::int64_t j = 0; j < layout.count; ++j)
            for (int k = 0; k < 3; ++k) {
                const float value = layout.onlyZeros ? (random() % 2 ? 0.0f : -0.0f)
                    : random() % 5 == 0 ? specials[random() % std::size(specials)]
                                                      : float(std::int32_t(random() % 20001) - 10000) / 7.0f;
                std::byte* at = bytes.data() + layout.offset + j * layout.stride + k * layout.bytesPerComponent;
                if (layout.bytesPerComponent == 8) {
                    const double wide = value;
                    std::memcpy(at, &wide, 8);
                } else {
                    std::memcpy(at, &value, 4);
                }
            }
        const auto source = GeometrySource::make(GeometrySource::Semantic::vertex, GeometryBuffer::adopt(std::move(bytes)),
                                                 layout.count, 3, true, layout.bytesPerComponent, layout.offset, layout.stride);
        const SceneGeometry geometry({source}, {GeometryElement::makeSequentialTriangles(layout.count / 3)});
        const auto expected = referenceBox(source);
        const auto& box = geometry.boundingBox();
        ASSERT_EQ(box.has_value(), expected.has_value());
        if (!box)
            continue;
        const double got[] = {box->min.x, box->min.y, box->min.z, box->max.x, box->max.y, box->max.z};
        const double want[] = {expected->min.x, expected->min.y, expected->min.z,
                              expected->max.x, expected->max.y, expected->max.z};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(got[k]), std::bit_cast<std::uint64_t>(want[k])) << k;
    }

    // Only positions with a coordinate that is not finite: no box.
    const float nan = std::nanf("");
    const SceneGeometry none({GeometrySource::makeVectors(GeometrySource::Semantic::vertex, {{nan, 0, 0}, {0, 0, nan}})},
                             {GeometryElement::makeTriangles({0, 1, 1})});
    EXPECT_FALSE(none.boundingBox());
}
