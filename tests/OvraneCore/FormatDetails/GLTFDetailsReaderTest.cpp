/*
 * Checks what is read from glTF JSON, bare or wrapped in a binary GLB container. The glb helper
 * wraps JSON text, so the same document can go through both routes and be compared. The tests
 * separate two outcomes: a member of the wrong type just leaves its field at the default, while a
 * bad container, broken JSON, a root that is no object or too much JSON gives no details at all.
 */
#include "Formats/FormatDetails.h"
#include "Formats/GLTFDetailsReader.h"

#include <gtest/gtest.h>

namespace {

// Returns a 12-byte header followed by two chunks, each a length, a type and its bytes. The JSON
// comes second, so a reader has to step over the first chunk by its length to find it.
QByteArray glb(const QByteArray& json, std::uint32_t version = 2)
{
    QByteArray padded = json;
    // Chunks are aligned to 4 bytes; spaces are harmless after JSON, so "{}" becomes "{}" and two
    // spaces. The length written below counts the padding.
    while (padded.size() % 4)
        padded.append(' ');
    QByteArray out = "glTF";
    // Lowest byte first whatever the machine: 2 is written as 02 00 00 00.
    const auto put32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
    };
    put32(version);
    put32(0); // the total length is not read
    put32(8), put32(0x004E4942), out.append(QByteArray(8, '\0')); // a BIN chunk first
    put32(std::uint32_t(padded.size())), put32(0x4E4F534A), out.append(padded);
    return out;
}

} // namespace

TEST(GLTFDetailsReader, ExtensionsAndSeveralBuffers)
{
    const QByteArray json = R"({
      "asset": {"version": "2.0", "generator": "Exporteur", "copyright": "CC-BY"},
      "scenes": [{}], "nodes": [{}, {}, {}], "meshes": [{}, {}], "materials": [{}],
      "images": [], "animations": [{}],
      "buffers": [{"byteLength": 1024}, {"byteLength": 2048}, {"uri": "x.bin"}, {"byteLength": 10.5}, {"byteLength": "9"}],
      "extensionsUsed": ["KHR_materials_unlit", "KHR_draco_mesh_compression"],
      "extensionsRequired": ["KHR_draco_mesh_compression", "EXT_meshopt_compression"]
    })";
    const auto details = GLTFDetailsReader::read(json);
    ASSERT_TRUE(details);
    EXPECT_FALSE(details->isBinary);
    EXPECT_EQ(details->version, "2.0");
    EXPECT_EQ(details->generator, "Exporteur");
    EXPECT_EQ(details->copyright, "CC-BY");
    EXPECT_EQ(details->sceneCount, 1);
    EXPECT_EQ(details->nodeCount, 3);
    EXPECT_EQ(details->meshCount, 2);
    EXPECT_EQ(details->materialCount, 1);
    EXPECT_EQ(details->imageCount, 0);
    EXPECT_EQ(details->animationCount, 1);
    // 1024 + 2048. The buffer without a length, the fractional 10.5 and the string "9" add
    // nothing, and do not spoil the sum.
    EXPECT_EQ(details->bufferByteCount, 3072);
    EXPECT_EQ(details->extensionsUsed, (QStringList{"KHR_materials_unlit", "KHR_draco_mesh_compression"}));
    EXPECT_EQ(details->extensionsRequired.size(), 2);

    const auto binary = FormatDetails::read(ModelFileFormat::glb, glb(json));
    ASSERT_TRUE(binary && binary->gltf());
    EXPECT_TRUE(binary->gltf()->isBinary);
    // The container may change nothing but this flag, so the whole structures are compared.
    GLTFDetails expected = *details;
    expected.isBinary = true;
    EXPECT_EQ(*binary->gltf(), expected);
}

TEST(GLTFDetailsReader, MistypedMembersNeverFail)
{
    const auto empty = GLTFDetailsReader::read("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, GLTFDetails{});

    // One element of the wrong type voids its whole array: the buffer of 4 bytes is not counted
    // because a 3 follows it, and "A" is dropped with its neighbour. In an object the members
    // stand alone, so the generator survives a numeric version.
    const auto details = GLTFDetailsReader::read(R"({"asset": {"version": 2, "generator": "G"},
        "buffers": [{"byteLength": 4}, 3], "extensionsUsed": ["A", 3], "nodes": {}})");
    ASSERT_TRUE(details);
    EXPECT_FALSE(details->version);
    EXPECT_EQ(details->generator, "G");
    EXPECT_EQ(details->bufferByteCount, 0);
    EXPECT_TRUE(details->extensionsUsed.isEmpty());
    EXPECT_EQ(details->nodeCount, 0);

    const auto saturated = GLTFDetailsReader::read(
        R"({"buffers": [{"byteLength": 9000000000000000000}, {"byteLength": 9000000000000000000}]})");
    ASSERT_TRUE(saturated);
    // The sum, 1.8e19, passes the 64-bit maximum of about 9.2e18, so it stops there instead of
    // wrapping to a negative number.
    EXPECT_EQ(saturated->bufferByteCount, std::numeric_limits<std::int64_t>::max());
}

TEST(GLTFDetailsReader, Refusals)
{
    EXPECT_FALSE(GLTFDetailsReader::read("[]"));
    EXPECT_FALSE(GLTFDetailsReader::read("{\"a\": "));
    EXPECT_FALSE(GLTFDetailsReader::read(glb("{}", 1)));
    EXPECT_FALSE(GLTFDetailsReader::read("glTF\x02\0\0\0"));
    // Exactly 16 MiB of JSON is read; one byte more is not.
    QByteArray json = "{\"a\":\"";
    // The opening takes 6 bytes and the closing quote and brace 2, so the filler brings the text
    // to exactly the limit. The extra space below keeps the JSON valid, leaving size as the only
    // reason to refuse.
    json += QByteArray(GLTFDetailsReader::maxJSONByteCount - json.size() - 2, 'x') + "\"}";
    EXPECT_TRUE(GLTFDetailsReader::read(json));
    EXPECT_FALSE(GLTFDetailsReader::read(json + " "));
}
