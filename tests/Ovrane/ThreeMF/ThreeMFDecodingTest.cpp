// Whole packages written by the tests, decoded into placed meshes, and the decoder's cache.
#include "ThreeMF/ThreeMFDecoder.h"
#include "ThreeMF/ThreeMFGeometry.h"

#include "ThreeMFTestPackages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

using Kind = ThreeMFDecoderError::Kind;
using ThreeMFTestPackages::Entry;
using ThreeMFTestPackages::model;
using ThreeMFTestPackages::triangleObject;

namespace {

class ThreeMFDecodeRun : public ThreeMFPackageFixture {
protected:
    Result<std::vector<ThreeMFMesh>, ThreeMFDecoderError> decode(const QByteArray& package, const ThreeMFLimits& limits = {})
    {
        return ThreeMFDecoding::decodeMeshes(write(package), limits);
    }
    std::optional<Kind> errorOf(const QByteArray& package, const ThreeMFLimits& limits = {})
    {
        auto decoded = decode(package, limits);
        return decoded ? std::nullopt : std::optional(decoded.error().kind);
    }

};

// An object whose components are `count` references to `child`.
QByteArray componentsObject(int id, int child, int count, const QByteArray& transform = {})
{
    QByteArray components;
    for (int i = 0; i < count; ++i)
        components += "<component objectid=\"" + QByteArray::number(child) + "\" " + transform + "/>";
    return "<object id=\"" + QByteArray::number(id) + "\"><components>" + components + "</components></object>";
}

} // namespace

TEST_F(ThreeMFDecodeRun, UnitsItemsAndTransforms)
{
    // Inch: coordinates scaled by 25.4; the item's translation is in model units too.
    auto inch = decode(ThreeMFTestPackages::package(
        model(triangleObject(1), R"(<item objectid="1" transform="1 0 0 0 1 0 0 0 1 1 0 0"/>)", "inch")));
    ASSERT_TRUE(inch) << inch.error().description().toStdString();
    ASSERT_EQ(inch->size(), 1u);
    EXPECT_FLOAT_EQ(inch->front().positions[1][0], 50.8f);
    EXPECT_EQ(inch->front().name, QStringLiteral("Objet 1"));

    // No items: every mesh object of the main part once, at the identity.
    auto all = decode(ThreeMFTestPackages::package(model(triangleObject(1) + triangleObject(2), "", "centimeter")));
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 2u);
    EXPECT_FLOAT_EQ(all->at(1).positions[2][1], 10);

    // Components in another part, named with a leading "/" and another letter case; the item
    // and component transforms compose (component first).
    const QByteArray part = model(triangleObject(7), "");
    auto placed = decode(ThreeMFTestPackages::package(
        model(R"(<object id="1"><components><component objectid="7" p:path="/3D/Objects/Part.model"
                  transform="2 0 0 0 2 0 0 0 2 0 0 5"/></components></object>)",
              R"(<item objectid="1" transform="1 0 0 0 1 0 0 0 1 100 0 0"/>)"),
        {{"3D/Objects/part.model", part}}));
    ASSERT_TRUE(placed) << placed.error().description().toStdString();
    ASSERT_EQ(placed->size(), 1u);
    EXPECT_EQ(placed->front().positions[1], (std::array<float, 3>{102, 0, 5}));

    // An item naming its object in another part (production extension).
    auto item = decode(ThreeMFTestPackages::package(model("", R"(<item objectid="7" p:path="/3D/Objects/part.model"/>)"),
                                                    {{"3D/Objects/part.model", part}}));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->size(), 1u);
}

TEST_F(ThreeMFDecodeRun, ComponentDepthAndExpansionLimits)
{
    // Object k (k = 1…40) holds object k + 1 as its only component; 41 is the mesh.
    QByteArray chain;
    for (int k = 1; k <= 40; ++k)
        chain += componentsObject(k, k + 1, 1);
    chain += triangleObject(41);
    const auto placedFrom = [&](int top) {
        auto decoded = decode(ThreeMFTestPackages::package(model(chain, "<item objectid=\"" + QByteArray::number(top) + "\"/>")));
        return decoded ? int(decoded->size()) : -int(decoded.error().kind);
    };
    EXPECT_EQ(placedFrom(41 - 32), 1);                        // 32 levels below the item
    EXPECT_EQ(placedFrom(41 - 33), -int(Kind::emptyMesh));    // 33: dropped

    // An object naming itself expands to the depth limit and places nothing.
    EXPECT_EQ(errorOf(ThreeMFTestPackages::package(model(componentsObject(1, 1, 1), R"(<item objectid="1"/>)"))), Kind::emptyMesh);
    // Naming itself twice would take 2^33 expansions: stopped by the placement limit.
    EXPECT_EQ(errorOf(ThreeMFTestPackages::package(model(componentsObject(1, 1, 2), R"(<item objectid="1"/>)"))),
              Kind::modelTooLarge);

    // The same mesh placed by 3 items counts 3 times against the output budget.
    ThreeMFLimits limits;
    limits.maxVertexCount = 8;
    const QByteArray three = ThreeMFTestPackages::package(
        model(triangleObject(1), R"(<item objectid="1"/><item objectid="1"/><item objectid="1"/>)"));
    EXPECT_EQ(errorOf(three, limits), Kind::modelTooLarge);
    limits.maxVertexCount = 9;
    EXPECT_EQ(errorOf(three, limits), std::nullopt);
}

TEST_F(ThreeMFDecodeRun, PackageFailures)
{
    EXPECT_EQ(errorOf(ThreeMFTestPackages::zip({{"3D/other.model", model(triangleObject(1), "")}})), Kind::modelFileNotFound);
    EXPECT_EQ(errorOf(ThreeMFTestPackages::package("<model><resources>")), Kind::parsingFailed);
    EXPECT_EQ(errorOf(ThreeMFTestPackages::package(model("", ""))), Kind::emptyMesh);
    ThreeMFLimits smallPart;
    smallPart.maxModelFileBytes = 100;
    EXPECT_EQ(errorOf(ThreeMFTestPackages::package(model(triangleObject(1), "")), smallPart), Kind::modelTooLarge);
    EXPECT_EQ(errorOf("not a zip"), Kind::invalidArchive);
    // A main part whose name differs only in letter case is found, as on a case-insensitive volume.
    EXPECT_EQ(errorOf(ThreeMFTestPackages::zip({{"3D/3DModel.model", model(triangleObject(1), "")}})), std::nullopt);

    // Entries are inflated only when the decoding needs them, each under the package's byte
    // limit whatever it declares: a bomb beside the model is never read, one in a model part
    // stops at the limit.
    ThreeMFLimits smallArchive;
    smallArchive.maxUncompressedBytes = 64 * 1024;
    const QByteArray bomb(1024 * 1024, 'A');
    EXPECT_EQ(errorOf(ThreeMFTestPackages::package(model(triangleObject(1), ""), {{"Metadata/bomb.bin", bomb, true, 100}}),
                      smallArchive),
              std::nullopt);
    const QByteArray bombPart = model(triangleObject(1), "") + QByteArray(1024 * 1024, ' ');
    EXPECT_EQ(errorOf(ThreeMFTestPackages::zip({{"3D/3dmodel.model", bombPart, true, 100}}), smallArchive),
              Kind::archiveTooLarge);

    // A checksum that does not match the data, stored or deflated: refused, whichever way the
    // entry is read.
    for (const bool deflate : {false, true}) {
        QByteArray damaged = ThreeMFTestPackages::zip({{"3D/3dmodel.model", model(triangleObject(1), ""), deflate}});
        for (const auto& [signature, crcOffset] : {std::pair{QByteArray("PK\x03\x04"), 14}, {QByteArray("PK\x01\x02"), 16}})
            for (qsizetype at = damaged.indexOf(signature); at >= 0; at = damaged.indexOf(signature, at + 4))
                damaged[at + crcOffset] = char(damaged[at + crcOffset] ^ 0x5A);
        EXPECT_EQ(errorOf(damaged), Kind::archiveExtractionFailed) << deflate;
    }
}

TEST_F(ThreeMFDecodeRun, FlatShadedGeometryPerColourGroup)
{
    auto decoded = decode(ThreeMFTestPackages::package(model(
        R"(<basematerials id="2"><base displaycolor="#00FF0080"/></basematerials>)"
            + ThreeMFTestPackages::meshObject(1, R"(<vertex x="0" y="0" z="0"/><vertex x="1" y="0" z="0"/><vertex x="0" y="1" z="0"/>)",
                                              R"(<triangle v1="0" v2="1" v3="2" pid="2" p1="0"/><triangle v1="0" v2="0" v3="0"/>)"),
        "")));
    ASSERT_TRUE(decoded);
    const ThreeMFMesh& mesh = decoded->front();
    const auto geometry = ThreeMFGeometry::makeThreeMFGeometry(mesh.positions, mesh.indices, mesh.materialGroups);
    ASSERT_EQ(geometry->elements().size(), 2u);
    ASSERT_EQ(geometry->materials().size(), 2u);
    EXPECT_EQ(geometry->materials()[0]->diffuse, (SceneColor{0, 1, 0, float(128.0 / 255)}));
    EXPECT_EQ(geometry->materials()[1]->diffuse, SceneColor{});
    EXPECT_TRUE(geometry->materials()[1]->isDoubleSided);
    ASSERT_EQ(geometry->sources().size(), 2u);
    EXPECT_EQ(geometry->sources()[0].vectorCount, 6);
    const GeometrySource& normals = geometry->sources()[1];
    EXPECT_EQ(normals.semantic, GeometrySource::Semantic::normal);
    EXPECT_EQ(normals.position(0), (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(normals.position(3), (std::array<float, 3>{0, 1, 0})); // degenerate
    EXPECT_EQ(geometry->elements()[1].index(0), 3u);

    // Invalid ranges and indices are left out, never read.
    const std::vector<std::array<float, 3>> positions{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const std::vector<std::uint32_t> indices{0, 1, 2, 0, 1, 9, 0};
    const std::vector<ThreeMFMaterialGroup> groups{{std::nullopt, 0, 2}, {std::nullopt, 1, 5}, {std::nullopt, -1, 1}};
    const auto partial = ThreeMFGeometry::makeThreeMFGeometry(positions, indices, groups);
    ASSERT_EQ(partial->elements().size(), 1u);
    EXPECT_EQ(partial->elements()[0].readableTriangleCount(), 1);
}

// A large mesh is made flat in parts on several threads: every value is where one pass in
// order puts it, whatever triangles are left out in which group or part.
TEST(ThreeMFGeometry, LargeMeshesComeOutAsInOnePass)
{
    std::vector<std::array<float, 3>> positions;
    for (int i = 0; i < 5000; ++i)
        positions.push_back({float(i % 71) * 0.5f, float(i % 13), float(i) / 7});
    std::vector<std::uint32_t> indices;
    for (std::uint32_t t = 0; t < 200'000; ++t)
        for (std::uint32_t k = 0; k < 3; ++k)
            indices.push_back(t % 17 == 3 && k == 1 ? 5000 + t : (t * 7 + k * 131) % (t % 1000 == 0 ? 2 : 5000));
    indices.push_back(1); // a partial triangle
    const std::vector<ThreeMFMaterialGroup> groups{
        {std::nullopt, 0, 70'000}, {ThreeMFColor{1, 0, 0, 1}, 70'000, 70'001}, {std::nullopt, 90'000, 80'000},
        {ThreeMFColor{0, 0, 1, 1}, 70'001, 200'000}, {std::nullopt, 199'999, 200'001}};
    const auto geometry = ThreeMFGeometry::makeThreeMFGeometry(positions, indices, groups);

    // The reference: each group's valid triangles in order, corners and face normals.
    std::vector<float> vertices, normals;
    std::vector<std::vector<std::uint32_t>> elements;
    for (const auto& group : {std::pair{0, 70'000}, {70'000, 70'001}, {70'001, 200'000}}) {
        std::vector<std::uint32_t> element;
        for (int t = group.first; t < group.second; ++t) {
            const std::uint32_t* triangle = indices.data() + 3 * t;
            if (triangle[0] >= 5000 || triangle[1] >= 5000 || triangle[2] >= 5000)
                continue;
            const auto &a = positions[triangle[0]], &b = positions[triangle[1]], &c = positions[triangle[2]];
            const float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
            const float vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
            float n[3] = {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
            const float squared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
            for (float& v : n)
                v = squared > 0 ? v / std::sqrt(squared) : 0;
            if (!(squared > 0))
                n[1] = 1;
            for (const auto* corner : {&a, &b, &c}) {
                element.push_back(std::uint32_t(vertices.size() / 3));
                vertices.insert(vertices.end(), corner->begin(), corner->end());
                normals.insert(normals.end(), n, n + 3);
            }
        }
        elements.push_back(std::move(element));
    }
    ASSERT_EQ(geometry->elements().size(), elements.size());
    for (std::size_t e = 0; e < elements.size(); ++e) {
        const GeometryElement& element = geometry->elements()[e];
        ASSERT_EQ(element.readableTriangleCount(), std::int64_t(elements[e].size() / 3));
        for (std::size_t i = 0; i < elements[e].size(); ++i)
            ASSERT_EQ(element.index(std::int64_t(i)), elements[e][i]) << e << " " << i;
    }
    const auto floatsOf = [](const GeometrySource& source) {
        std::vector<float> values(std::size_t(source.vectorCount) * 3);
        std::memcpy(values.data(), source.data.data(), values.size() * sizeof(float));
        return values;
    };
    EXPECT_TRUE(floatsOf(geometry->sources()[0]) == vertices);
    EXPECT_TRUE(floatsOf(geometry->sources()[1]) == normals);
}

TEST_F(ThreeMFDecodeRun, CacheSharesRunsAndKeepsNoFailures)
{
    ThreeMFDecoder decoder(2, 1 << 20);
    const QString a = write(ThreeMFTestPackages::package(model(triangleObject(1), "")), QStringLiteral("a.3mf"));
    const QString b = write(ThreeMFTestPackages::package(model(triangleObject(1) + triangleObject(2), "")), QStringLiteral("b.3mf"));
    const QString c = write(ThreeMFTestPackages::package(model(triangleObject(1), "")), QStringLiteral("c.3mf"));

    // Concurrent requests for one file share one run: the same meshes come back.
    ThreeMFDecoder::Meshes first, second;
    std::thread other([&] { first = decoder.decode(a).value(); });
    second = decoder.decode(a).value();
    other.join();
    EXPECT_EQ(first.get(), second.get());
    // The key's path is standardised: another spelling of the same file hits the cache.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("x")));
    EXPECT_EQ(decoder.decode(QDir(m_dir.path()).filePath(QStringLiteral("x/../a.3mf")))->get(), first.get());

    // Least recently used first; a third file evicts the oldest.
    ASSERT_TRUE(decoder.decode(b));
    ASSERT_TRUE(decoder.decode(a));
    ASSERT_TRUE(decoder.decode(c));
    const auto keys = decoder.cachedKeys();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_TRUE(keys[0].path.endsWith(QStringLiteral("a.3mf")));
    EXPECT_TRUE(keys[1].path.endsWith(QStringLiteral("c.3mf")));

    // A changed file is a new key; a failure is not cached.
    ThreeMFTestPackages::write(m_dir.path(), QStringLiteral("c.3mf"), "broken");
    auto broken = decoder.decode(c);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind, Kind::invalidArchive);
    EXPECT_EQ(decoder.cachedKeys().size(), 2u);
    ThreeMFTestPackages::write(m_dir.path(), QStringLiteral("c.3mf"), ThreeMFTestPackages::package(model(triangleObject(3), "")));
    EXPECT_TRUE(decoder.decode(c));
}

TEST_F(ThreeMFDecodeRun, CacheIsBoundedInBytes)
{
    QByteArray vertices, triangles;
    for (int i = 0; i < 300; ++i)
        vertices += R"(<vertex x="0" y="0" z="0"/>)";
    for (int i = 0; i < 298; ++i)
        triangles += "<triangle v1=\"" + QByteArray::number(i) + "\" v2=\"" + QByteArray::number(i + 1) + "\" v3=\""
            + QByteArray::number(i + 2) + "\"/>";
    const QByteArray big = ThreeMFTestPackages::package(model(ThreeMFTestPackages::meshObject(1, vertices, triangles), ""));
    ThreeMFDecoder decoder(12, 10'000); // about 7 KB a file
    ASSERT_TRUE(decoder.decode(write(big, QStringLiteral("1.3mf"))));
    ASSERT_TRUE(decoder.decode(write(big, QStringLiteral("2.3mf"))));
    EXPECT_EQ(decoder.cachedKeys().size(), 1u);
    EXPECT_LE(decoder.cachedByteCount(), 10'000u);
    ThreeMFDecoder tiny(12, 100);
    ASSERT_TRUE(tiny.decode(write(big, QStringLiteral("3.3mf"))));
    EXPECT_TRUE(tiny.cachedKeys().empty());
}

TEST_F(ThreeMFDecodeRun, CancelledWaiterLeavesTheRunToFinish)
{
    const QString path = write(ThreeMFTestPackages::package(model(triangleObject(1), "")));
    CancellationSource cancelled;
    cancelled.cancel();
    auto direct = ThreeMFDecoding::decodeMeshes(path, {}, cancelled);
    ASSERT_FALSE(direct);
    EXPECT_TRUE(direct.error().isCancellation());

    ThreeMFDecoder decoder;
    auto waited = decoder.decode(path, cancelled);
    ASSERT_FALSE(waited);
    EXPECT_TRUE(waited.error().isCancellation());
    // The run was not cancelled: its result arrives in the cache.
    for (int i = 0; i < 200 && decoder.cachedKeys().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(decoder.cachedKeys().size(), 1u);
}
