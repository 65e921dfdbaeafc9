/*
 * Checks loadParts against small glTF and GLB files built in memory and written to a temporary
 * folder. A JSON document describing one triangle is the common starting point: a test alters one
 * or more members, serialises it, optionally packs it with its bytes into a GLB container, and
 * passes the written path to the reader. The outcome is then compared with an expected error or
 * with the names, transforms and geometry of the returned parts. The helpers depend on one
 * another's layout, so the triangle's 44 bytes, the buffer views and the offsets used to corrupt
 * files must change together.
 */
#include "ModelFiles/GLTFMeshReader.h"

#include "Geometry/ModelLoadingLimits.h"
#include "ModelFiles/SceneLoader.h"
#include "TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// One triangle's three positions then its indices (16-bit, padded): 36 + 8 bytes.
QByteArray triangleBytes(std::uint16_t lastIndex = 2)
{
    const float p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // The fourth value is only padding, bringing the data to 44 bytes, a multiple of 4. The index
    // view covers 6 bytes and leaves it out.
    const std::uint16_t i[4] = {0, 1, lastIndex, 0};
    QByteArray bytes(44, '\0');
    std::memcpy(bytes.data(), p, 36);
    std::memcpy(bytes.data() + 36, i, 8);
    return bytes;
}

// Accessor 0 reads the positions through view 0 (bytes 0 to 35) and accessor 1 the indices through
// view 1 (bytes 36 to 41). An undefined uri or scenes leaves the member out altogether instead of
// writing null: without a uri the bytes have to come from a GLB's BIN chunk, and without scenes
// the reader has to find the roots itself.
QJsonObject document(const QJsonValue& uri, const QJsonArray& nodes, const QJsonValue& scenes = QJsonValue::Undefined)
{
    QJsonObject buffer{{"byteLength", 44}};
    if (!uri.isUndefined())
        buffer["uri"] = uri;
    QJsonObject d{
        {"asset", QJsonObject{{"version", "2.0"}}},
        {"nodes", nodes},
        {"meshes", QJsonArray{QJsonObject{{"name", "maillage"},
                                          {"primitives", QJsonArray{QJsonObject{{"attributes", QJsonObject{{"POSITION", 0}}}, {"indices", 1}}}}}}},
        {"accessors", QJsonArray{QJsonObject{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}},
                                 QJsonObject{{"bufferView", 1}, {"componentType", 5123}, {"count", 3}, {"type", "SCALAR"}}}},
        {"bufferViews", QJsonArray{QJsonObject{{"buffer", 0}, {"byteLength", 36}},
                                   QJsonObject{{"buffer", 0}, {"byteOffset", 36}, {"byteLength", 6}}}},
        {"buffers", QJsonArray{buffer}},
    };
    if (!scenes.isUndefined())
        d["scenes"] = scenes;
    return d;
}

// The prefix is 37 characters long, so the base64 text starts at position 37; the broken URI below
// relies on this.
QString dataURI(const QByteArray& bytes)
{
    return QStringLiteral("data:application/octet-stream;base64,") + QString::fromLatin1(bytes.toBase64());
}

// Builds a 12-byte header, then the JSON chunk, then the BIN chunk. The header's total length
// stays zero, and the tests expect such files to load, so a reader that began to check that field
// would fail them.
QByteArray glb(const QByteArray& json, const QByteArray& bin)
{
    auto chunk = [](std::uint32_t type, QByteArray data, char pad) {
        // Chunks are padded to a multiple of 4, JSON with spaces so that it still parses, BIN with
        // zeros. The length is taken after padding: 45 bytes of JSON are announced as 48.
        while (data.size() % 4)
            data.append(pad);
        QByteArray c(8, '\0');
        const std::uint32_t length = std::uint32_t(data.size());
        std::memcpy(c.data(), &length, 4);
        std::memcpy(c.data() + 4, &type, 4);
        return c + data;
    };
    QByteArray body = chunk(0x4E4F534A, json, ' ') + chunk(0x004E4942, bin, '\0');
    // The explicit size is needed because the literal contains NUL bytes; without it the array
    // would end after the version's first byte, 5 bytes in.
    QByteArray header("glTF\2\0\0\0\0\0\0\0", 12);
    return header + body;
}

// GoogleTest builds a new fixture for each test, so each has its own folder, removed with its
// files when the fixture is destroyed. Both write overloads return the full path, which lets a
// call sit directly inside loadParts.
class GLTFMeshReaderTest : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        TestSupport::writeFile(path, bytes);
        return path;
    }
    QString write(const QString& name, const QJsonObject& json) { return write(name, QJsonDocument(json).toJson()); }

    QTemporaryDir dir;
};

const QJsonArray oneNode{QJsonObject{{"mesh", 0}}};

} // namespace

TEST_F(GLTFMeshReaderTest, BuffersFromDataURIFileAndGLB)
{
    const auto inline_ = GLTFMeshReader::loadParts(write("inline.gltf", document(dataURI(triangleBytes()), oneNode)));
    ASSERT_TRUE(inline_) << inline_.error().description().toStdString();
    ASSERT_EQ(inline_->size(), 1u);
    // The node has no name of its own, so the part takes the mesh's.
    EXPECT_EQ(inline_->front().name, QStringLiteral("maillage"));
    EXPECT_EQ(SceneLoader::triangleCount(*inline_->front().node), 1);

    // A URI that climbs out of the folder names the file of its last name beside the document.
    write("data.bin", triangleBytes());
    // No folder called elsewhere is created here, so loading can succeed only if the directories
    // in the URI are dropped.
    const auto beside = GLTFMeshReader::loadParts(write("beside.gltf", document("../elsewhere/data.bin", oneNode)));
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->front().node->boundingBox().max.y, 1);

    // GLB content is told by its first bytes, whatever the extension.
    const QByteArray json = QJsonDocument(document(QJsonValue::Undefined, oneNode)).toJson(QJsonDocument::Compact);
    // The document has no uri, so success also shows that the buffer was taken from the BIN chunk.
    EXPECT_TRUE(GLTFMeshReader::loadParts(write("binary.gltf", glb(json, triangleBytes()))));

    // A buffer file beside it larger than the limit is refused by its size, before it is read:
    // here its triangle is whole, the rest a sparse hole.
    const QString big = write("big.bin", triangleBytes());
    ASSERT_TRUE(QFile::resize(big, ModelLoadingLimits::maximumFileSize + 1));
    EXPECT_EQ(GLTFMeshReader::loadParts(write("big.gltf", document("big.bin", oneNode))).error(), SceneLoadingError::tooLarge());
    // The limit itself is allowed: one byte more is refused, exactly this size loads.
    ASSERT_TRUE(QFile::resize(big, ModelLoadingLimits::maximumFileSize));
    EXPECT_TRUE(GLTFMeshReader::loadParts(write("big.gltf", document("big.bin", oneNode))));

    // With neither a uri nor a BIN chunk, the buffer has no source of bytes.
    EXPECT_EQ(GLTFMeshReader::loadParts(write("nobin.gltf", document(QJsonValue::Undefined, oneNode))).error(),
              SceneLoadingError::unreadable(QStringLiteral("glTF")));
    EXPECT_EQ(GLTFMeshReader::loadParts(write("missing.gltf", document("absent.bin", oneNode))).error(),
              SceneLoadingError::unreadable(QStringLiteral("glTF")));
    QString broken = dataURI(triangleBytes());
    // Position 60 is 23 characters into the base64 text, so the prefix stays intact and the
    // payload alone is damaged.
    broken.insert(60, QLatin1Char('\n'));
    EXPECT_FALSE(GLTFMeshReader::loadParts(write("broken.gltf", document(broken, oneNode))));
}

TEST_F(GLTFMeshReaderTest, MalformedContentAndIndices)
{
    const SceneLoadingError unreadable = SceneLoadingError::unreadable(QStringLiteral("glTF"));
    // Three vertices allow indices 0 to 2, so 3 is the first value out of range.
    EXPECT_EQ(GLTFMeshReader::loadParts(write("index.gltf", document(dataURI(triangleBytes(3)), oneNode))).error(), unreadable);
    EXPECT_EQ(GLTFMeshReader::loadParts(write("empty.gltf", QByteArray())).error(), unreadable);
    QByteArray wrongVersion = glb("{}", {});
    // Byte 4 is the low byte of the little-endian version, just after the four magic bytes.
    wrongVersion[4] = 1;
    EXPECT_EQ(GLTFMeshReader::loadParts(write("v1.glb", wrongVersion)).error(), unreadable);

    auto wrongType = document(dataURI(triangleBytes()), oneNode);
    // The mesh index is a string here, which must not be converted to the number 0.
    wrongType["nodes"] = QJsonArray{QJsonObject{{"mesh", "0"}}};
    EXPECT_EQ(GLTFMeshReader::loadParts(write("type.gltf", wrongType)).error(), unreadable);

    // An accessor reaching past its view, and one whose offset would overflow when added.
    for (const double offset : {4.0, 9.2e18}) {
        auto past = document(dataURI(triangleBytes()), oneNode);
        // Qt's JSON accessors return copies, so the changed object has to be stored back at each
        // level; otherwise the document would stay valid and the test would check nothing.
        QJsonArray accessors = past["accessors"].toArray();
        QJsonObject a = accessors[0].toObject();
        a["byteOffset"] = offset;
        accessors[0] = a;
        past["accessors"] = accessors;
        EXPECT_EQ(GLTFMeshReader::loadParts(write("past.gltf", past)).error(), unreadable) << offset;
    }

    // A negative count of indices, however large, is refused as unreadable.
    for (const double count : {-1.0, -9.2e18}) {
        auto negative = document(dataURI(triangleBytes()), oneNode);
        QJsonArray accessors = negative["accessors"].toArray();
        QJsonObject indices = accessors[1].toObject();
        indices["count"] = count;
        accessors[1] = indices;
        negative["accessors"] = accessors;
        const auto parts = GLTFMeshReader::loadParts(write("negative.gltf", negative));
        ASSERT_FALSE(parts) << count;
        EXPECT_EQ(parts.error(), unreadable) << count;
    }

    // Sums past 2^63 (integers are read up to ±9.2e18 and counts are bounded by the triangle
    // limit, so none can reach 2^64): a view's offset plus its accessor's, and a view's offset
    // plus its length, in a glTF file and in a GLB container.
    for (const char* member : {"byteOffset", "byteLength"}) {
        auto wrapping = document(QJsonValue::Undefined, oneNode);
        QJsonArray accessors = wrapping["accessors"].toArray();
        QJsonObject positions = accessors[0].toObject();
        // On the byteOffset pass the accessor and its view both start at 9.2e18, giving 1.84e19.
        // On the byteLength pass the accessor starts at 0 and the view's own offset and length
        // make that sum.
        positions["byteOffset"] = QString::fromLatin1(member) == QLatin1String("byteOffset") ? 9.2e18 : 0.0;
        accessors[0] = positions;
        wrapping["accessors"] = accessors;
        QJsonArray views = wrapping["bufferViews"].toArray();
        QJsonObject view = views[0].toObject();
        view["byteOffset"] = 9.2e18;
        view[QLatin1String(member)] = 9.2e18;
        views[0] = view;
        wrapping["bufferViews"] = views;
        const QByteArray json = QJsonDocument(wrapping).toJson(QJsonDocument::Compact);
        EXPECT_EQ(GLTFMeshReader::loadParts(write("wrap.glb", glb(json, triangleBytes()))).error(), unreadable) << member;
        // The same views again with the bytes in a data URI, so the plain glTF route meets the
        // same sums.
        QJsonObject buffer = wrapping["buffers"].toArray()[0].toObject();
        buffer["uri"] = dataURI(triangleBytes());
        wrapping["buffers"] = QJsonArray{buffer};
        EXPECT_EQ(GLTFMeshReader::loadParts(write("wrap.gltf", wrapping)).error(), unreadable) << member;
    }
    const QByteArray json = QJsonDocument(document(QJsonValue::Undefined, oneNode)).toJson(QJsonDocument::Compact);
    QByteArray longChunk = glb(json, triangleBytes());
    const std::uint32_t pastTheEnd = 0xFFFFFFF8;
    // The BIN chunk ends the file with 8 bytes of header and 44 of data, with no padding, so its
    // length field lies 52 bytes from the end. Adding the 8-byte header to 0xFFFFFFF8 gives
    // exactly 2^32, which would wrap to 0 in 32 bits.
    std::memcpy(longChunk.data() + longChunk.size() - 44 - 8, &pastTheEnd, 4); // the BIN chunk's length
    EXPECT_EQ(GLTFMeshReader::loadParts(write("long.glb", longChunk)).error(), unreadable);
    // The unaltered container loads, so the refusal above is due to the changed length.
    EXPECT_TRUE(GLTFMeshReader::loadParts(write("fine.glb", glb(json, triangleBytes()))));

    auto strip = document(dataURI(triangleBytes()), oneNode);
    QJsonObject mesh = strip["meshes"].toArray()[0].toObject();
    QJsonObject primitive = mesh["primitives"].toArray()[0].toObject();
    // Mode 5 is a triangle strip in glTF. The file is well formed, so the expected error is
    // missing geometry, not unreadable content.
    primitive["mode"] = 5;
    mesh["primitives"] = QJsonArray{primitive};
    strip["meshes"] = QJsonArray{mesh};
    EXPECT_EQ(GLTFMeshReader::loadParts(write("strip.gltf", strip)).error(), SceneLoadingError::withoutGeometry());
}

TEST_F(GLTFMeshReaderTest, RootsDepthAndCycles)
{
    // Without scenes, only nodes that are nobody's child are roots: the child's geometry once.
    const QJsonArray parentAndChild{QJsonObject{{"name", "parent"}, {"children", QJsonArray{1}}, {"translation", QJsonArray{1, 2, 3}}},
                                    QJsonObject{{"mesh", 0}}};
    const auto noScenes = GLTFMeshReader::loadParts(write("roots.gltf", document(dataURI(triangleBytes()), parentAndChild)));
    ASSERT_TRUE(noScenes);
    // If the child were also taken as a root there would be two parts.
    ASSERT_EQ(noScenes->size(), 1u);
    EXPECT_EQ(noScenes->front().name, QStringLiteral("parent"));
    EXPECT_EQ(noScenes->front().node->position(), (SceneVector3{1, 2, 3}));
    EXPECT_EQ(SceneLoader::triangleCount(*noScenes->front().node), 1);

    // A chain 70 deep with the mesh at the bottom: levels from 64 on are dropped.
    QJsonArray chain;
    // Nodes 0 to 68 each point to the next and node 69 holds the mesh, so dropping the deep levels
    // leaves nothing to draw.
    for (int i = 0; i < 70; ++i)
        chain.append(i < 69 ? QJsonObject{{"children", QJsonArray{i + 1}}} : QJsonObject{{"mesh", 0}});
    EXPECT_EQ(GLTFMeshReader::loadParts(write("deep.gltf", document(dataURI(triangleBytes()), chain, QJsonArray{QJsonObject{{"nodes", QJsonArray{0}}}})))
                  .error(),
              SceneLoadingError::withoutGeometry());

    // A node that is its own ancestor: the walk ends on the depth limit or the visit budget.
    const QJsonArray cycle{QJsonObject{{"mesh", 0}, {"children", QJsonArray{1}}}, QJsonObject{{"children", QJsonArray{0}}}};
    const auto cyclic = GLTFMeshReader::loadParts(
        write("cycle.gltf", document(dataURI(triangleBytes()), cycle, QJsonArray{QJsonObject{{"nodes", QJsonArray{0}}}})));
    ASSERT_TRUE(cyclic);
    // Node 0 comes up on every second level, so 64 levels give at most 32 triangles, well under
    // this bound of 80.
    EXPECT_LE(SceneLoader::triangleCount(*cyclic->front().node), 8 * 2 + 64);
}

TEST_F(GLTFMeshReaderTest, NonIndexedPrimitivesAndMatrices)
{
    // glTF matrices are stored column by column, so the translation (5, 0, 0) is in elements 12 to
    // 14 and the scale of 2 on the diagonal. The 84 bytes hold 7 positions of 12 bytes.
    auto d = document(dataURI(QByteArray(84, '\0')), QJsonArray{QJsonObject{{"mesh", 0}, {"matrix", QJsonArray{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 0, 0, 1}}}});
    QJsonObject mesh = d["meshes"].toArray()[0].toObject();
    // The new primitive has no indices member, so the vertices are used in order.
    mesh["primitives"] = QJsonArray{QJsonObject{{"attributes", QJsonObject{{"POSITION", 0}}}}};
    d["meshes"] = QJsonArray{mesh};
    QJsonArray accessors = d["accessors"].toArray();
    QJsonObject positions = accessors[0].toObject();
    positions["count"] = 7;
    accessors[0] = positions;
    d["accessors"] = accessors;
    QJsonArray views = d["bufferViews"].toArray();
    QJsonObject view = views[0].toObject();
    view["byteLength"] = 84;
    views[0] = view;
    d["bufferViews"] = views;
    const auto parts = GLTFMeshReader::loadParts(write("seven.gltf", d));
    ASSERT_TRUE(parts) << parts.error().description().toStdString();
    const auto& part = parts->front().node;
    EXPECT_EQ(part->scale(), (SceneVector3{2, 2, 2}));
    EXPECT_EQ(part->position(), (SceneVector3{5, 0, 0}));
    // The part's node carries the transform and its first child carries the geometry.
    const auto& element = part->children().front()->geometry()->elements().front();
    // Seven vertices make two whole triangles and the seventh is left over, yet the index data
    // still covers all seven at 4 bytes each.
    EXPECT_EQ(element.primitiveCount, 2);
    EXPECT_EQ(element.data.size(), 7u * 4);
}

// Large accessors are read in parts on several threads: every position and index lands where it
// belongs, whatever the index width and strides, and an index past the vertices in a late part
// refuses the file as one in the first would.
TEST_F(GLTFMeshReaderTest, LargeAccessorsReadInPartsKeepEveryValue)
{
    // The component types are glTF's codes for unsigned integers: 5125 for 4 bytes, 5123 for 2 and
    // 5121 for 1, and width must agree. A stride is the distance between the starts of two values,
    // so 12 and width mean tightly packed.
    struct Case {
        int componentType, width, positionStride, indexStride;
        bool pastTheVertices;
    };
    const Case cases[] = {{5125, 4, 12, 4, false}, {5125, 4, 16, 8, false}, {5123, 2, 12, 2, false},
                          {5121, 1, 20, 1, false}, {5125, 4, 12, 4, true},  {5125, 4, 16, 8, true}};
    // There are more vertices than 16 bits can number, so the 4-byte cases use indices that
    // narrower ones cannot hold.
    constexpr int vertexCount = 70'001, indexCount = 3 * 70'000;
    for (const Case& c : cases) {
        // The sum differs for each case, so a failure message tells which one it was: the first
        // gives 512516.
        SCOPED_TRACE(c.componentType * 100 + c.positionStride + c.indexStride + c.pastTheVertices);
        const int limit = c.width == 1 ? 256 : c.width == 2 ? 65'536 : vertexCount;
        // Gaps between strided values keep the 0x7f fill, so a reader that ignored the stride
        // would pick up absurd numbers instead of harmless zeros.
        QByteArray positions(vertexCount * c.positionStride, '\x7f'), indices(indexCount * c.indexStride, '\x7f');
        std::vector<float> expectedPositions;
        std::vector<std::uint32_t> expectedIndices;
        for (int v = 0; v < vertexCount; ++v) {
            // Whole numbers this small are exact in a float, so the first coordinate identifies
            // its vertex and a misplaced one cannot go unnoticed.
            const float p[3] = {float(v), float(v % 97) * 0.5f, -float(v) / 3};
            std::memcpy(positions.data() + v * c.positionStride, p, 12);
            expectedPositions.insert(expectedPositions.end(), p, p + 3);
        }
        for (int i = 0; i < indexCount; ++i) {
            // The multiplier scatters neighbouring indices over the whole range. The largest
            // product, 209,999 × 7919 = 1,662,982,081, still fits in an int; a larger indexCount
            // or multiplier could overflow it.
            std::uint32_t index = std::uint32_t(i * 7919) % std::uint32_t(std::min(limit, vertexCount));
            // This is index 209,995, in the last triangle but one, and its value 70,001 is one
            // past the last vertex. It needs a 4-byte index type.
            if (c.pastTheVertices && i == indexCount - 5)
                index = vertexCount;
            // Copies the low bytes of the index, which come first on a little-endian machine;
            // limit ensures that the bytes left out are zero.
            std::memcpy(indices.data() + i * c.indexStride, &index, std::size_t(c.width));
            expectedIndices.push_back(index);
        }
        auto d = document(QJsonValue::Undefined, oneNode);
        d["accessors"] = QJsonArray{
            QJsonObject{{"bufferView", 0}, {"componentType", 5126}, {"count", vertexCount}, {"type", "VEC3"}},
            QJsonObject{{"bufferView", 1}, {"componentType", c.componentType}, {"count", indexCount}, {"type", "SCALAR"}}};
        // Positions come first and their size is a multiple of 4 at each stride used, so the
        // indices that follow start aligned.
        d["bufferViews"] = QJsonArray{
            QJsonObject{{"buffer", 0}, {"byteLength", positions.size()}, {"byteStride", c.positionStride}},
            QJsonObject{{"buffer", 0}, {"byteOffset", positions.size()}, {"byteLength", indices.size()}, {"byteStride", c.indexStride}}};
        d["buffers"] = QJsonArray{QJsonObject{{"byteLength", positions.size() + indices.size()}}};
        const auto parts = GLTFMeshReader::loadParts(
            write("large.glb", glb(QJsonDocument(d).toJson(QJsonDocument::Compact), positions + indices)));
        if (c.pastTheVertices) {
            ASSERT_FALSE(parts);
            EXPECT_EQ(parts.error(), SceneLoadingError::unreadable(QStringLiteral("glTF")));
            continue;
        }
        ASSERT_TRUE(parts) << parts.error().description().toStdString();
        const auto& geometry = *parts->front().node->children().front()->geometry();
        const GeometrySource& source = *geometry.vertexSource();
        // The count is asserted first because memcmp reads the full expected length from the
        // source.
        ASSERT_EQ(source.vectorCount, vertexCount);
        // The expected array has no gaps, so equality also shows that the stride was removed on
        // reading.
        EXPECT_EQ(std::memcmp(source.data.data(), expectedPositions.data(), expectedPositions.size() * 4), 0);
        const GeometryElement& element = geometry.elements().front();
        ASSERT_EQ(element.primitiveCount, indexCount / 3);
        // Asserting inside the loop stops at the first wrong index instead of reporting up to
        // 210,000 of them.
        for (int i = 0; i < indexCount; ++i)
            ASSERT_EQ(element.index(i), expectedIndices[std::size_t(i)]) << i;
    }
}
