/*
 * Pins down the table of model formats: their order, raw values, labels and analysis support, and
 * the ways to obtain one. Extensions are matched loosely and fall back to "other", whereas raw
 * values and JSON are matched exactly and may yield nothing. A change to the list of formats has
 * to be repeated in the expected tables here.
 */
#include "Formats/ModelFileFormat.h"

#include <QJsonValue>

#include <gtest/gtest.h>

TEST(ModelFileFormat, EveryCaseInOrder)
{
    struct Row {
        ModelFileFormat format;
        const char* raw;
        const char* name;
        bool analysis;
    };
    // Raw values and constant names differ for 3MF, since an identifier can't start with a digit.
    // FBX is a known format without mesh analysis.
    const Row rows[] = {
        {ModelFileFormat::usdz, "usdz", "USDZ", true},      {ModelFileFormat::stl, "stl", "STL", true},
        {ModelFileFormat::obj, "obj", "OBJ", true},         {ModelFileFormat::ply, "ply", "PLY", true},
        {ModelFileFormat::fbx, "fbx", "FBX", false},        {ModelFileFormat::dae, "dae", "DAE (Collada)", true},
        {ModelFileFormat::abc, "abc", "Alembic", true},     {ModelFileFormat::gltf, "gltf", "glTF", true},
        {ModelFileFormat::glb, "glb", "glTF binaire", true}, {ModelFileFormat::threeMF, "3mf", "3MF", true},
        {ModelFileFormat::other, "other", "Autre", false},
    };
    const auto all = ModelFileFormat::allCases();
    // Must stop the test on a mismatch, because the loop below indexes rows by the size of the
    // other list.
    ASSERT_EQ(all.size(), std::size(rows));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(all[i], row.format);
        EXPECT_EQ(row.format.rawValue(), row.raw);
        EXPECT_EQ(row.format.id(), row.raw);
        EXPECT_EQ(row.format.displayName(), QString::fromUtf8(row.name));
        EXPECT_EQ(row.format.supportsMeshAnalysis(), row.analysis) << row.raw;
        EXPECT_EQ(ModelFileFormat::fromRawValue(row.raw), row.format);
    }
}

TEST(ModelFileFormat, FromFileExtension)
{
    // Letter case is ignored, but nothing is trimmed: ".stl" and " stl" become "other". So does
    // "threeMF", which is the constant's name and not an extension.
    const std::pair<const char*, ModelFileFormat> cases[] = {
        {"stl", ModelFileFormat::stl},   {"STL", ModelFileFormat::stl},     {"3MF", ModelFileFormat::threeMF},
        {"Gltf", ModelFileFormat::gltf}, {"GLB", ModelFileFormat::glb},     {"OTHER", ModelFileFormat::other},
        {"", ModelFileFormat::other},    {"step", ModelFileFormat::other},  {".stl", ModelFileFormat::other},
        {" stl", ModelFileFormat::other}, {"UsDz", ModelFileFormat::usdz},  {"threeMF", ModelFileFormat::other},
    };
    for (const auto& [extension, expected] : cases)
        EXPECT_EQ(ModelFileFormat::fromFileExtension(QString::fromUtf8(extension)), expected) << extension;
}

TEST(ModelFileFormat, RawValuesAreExact)
{
    // Unlike extensions, raw values keep their case: "3MF" is refused here though it is accepted
    // as a file extension.
    EXPECT_FALSE(ModelFileFormat::fromRawValue("3MF"));
    EXPECT_FALSE(ModelFileFormat::fromRawValue("threeMF"));
    EXPECT_FALSE(ModelFileFormat::fromRawValue("STL"));
    EXPECT_EQ(ModelFileFormat::fromRawValue("other"), ModelFileFormat::other);
}

TEST(ModelFileFormat, SupportedExtensions)
{
    const QSet<QString> expected{"usdz", "stl", "obj", "ply", "fbx", "dae", "abc", "gltf", "glb", "3mf"};
    EXPECT_EQ(ModelFileFormat::supportedExtensions(), expected);
    // "other" is the fallback for unknown files, so it must not appear among the extensions
    // offered as supported.
    EXPECT_FALSE(ModelFileFormat::supportedExtensions().contains("other"));
}

TEST(ModelFileFormat, ContentTypes)
{
    EXPECT_FALSE(ModelFileFormat(ModelFileFormat::other).contentType());
    const auto stl = ModelFileFormat(ModelFileFormat::stl).contentType();
    ASSERT_TRUE(stl) << "shared-mime-info knows STL";
    EXPECT_TRUE(stl->suffixes().contains("stl"));
    // Checked only if the system's MIME database knows the type, which may vary between machines;
    // STL is required above.
    if (const auto threeMF = ModelFileFormat(ModelFileFormat::threeMF).contentType()) {
        EXPECT_TRUE(threeMF->suffixes().contains("3mf"));
    }
}

TEST(ModelFileFormat, JsonCoding)
{
    EXPECT_EQ(ModelFileFormat(ModelFileFormat::threeMF).toJson(), QJsonValue("3mf"));
    auto usdz = ModelFileFormat::fromJson(QJsonValue("usdz"));
    ASSERT_TRUE(usdz);
    EXPECT_EQ(*usdz, ModelFileFormat::usdz);
    auto bad = ModelFileFormat::fromJson(QJsonValue("step"));
    ASSERT_FALSE(bad);
    // The error keeps the refused text so that its description can quote it.
    EXPECT_EQ(bad.error().value, "step");
    EXPECT_TRUE(bad.error().description().contains("step"));
    // A JSON number is refused as well, not converted to text.
    EXPECT_FALSE(ModelFileFormat::fromJson(QJsonValue(3)));
}
