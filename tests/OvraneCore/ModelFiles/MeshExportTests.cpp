/*
 * Drives mesh export and format conversion through real files, then judges each result by loading
 * it back and measuring it, by comparing exact bytes, or by checking the returned error. Exporter
 * tests build node trees in memory, while converter tests write small documents to disk and
 * convert them, and both kinds reload their output through the same two helpers. Failure tests
 * also list the destination folder, because a refused, failed or cancelled run must leave nothing
 * of its own there. Tests that touch the disk each make their own temporary folder, so no file
 * passes from one to another.
 */
#include "ModelFiles/MeshExporter.h"
#include "ModelFiles/ModelConverter.h"
#include "ModelFiles/SceneLoader.h"

#include "../Geometry/GeometryFixtures.h"
#include "Geometry/MeshInspector.h"
#include "Geometry/ModelLoadingLimits.h"
#include "ModelFixtures.h"
#include "TestSupport.h"
#include "Text/NumberText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// A failed inspection is recorded without stopping the test, and an empty inspection stands in for
// it, so callers can read the fields without checking and their own comparisons then fail too.
MeshInspection inspect(const std::vector<MeshPart>& parts)
{
    auto inspection = MeshInspector::inspect(parts, MeshInspector::withTopology);
    EXPECT_TRUE(inspection);
    return inspection ? *inspection : MeshInspection{};
}

// The reader is chosen from the file's extension alone, so a path given here must carry the suffix
// of the format that was written.
std::vector<MeshPart> reload(const QString& path)
{
    auto parts = SceneLoader().loadParts(path, ModelFileFormat::fromFileExtension(QFileInfo(path).suffix()));
    EXPECT_TRUE(parts) << path.toStdString() << ": " << (parts ? "" : parts.error().description().toStdString());
    return parts ? *parts : std::vector<MeshPart>{};
}

// Two cube parts: the second a child tree (cube under a node moved 10 along x, under a part
// node moved 5 along x), so transforms of every level must be applied.
std::vector<MeshPart> twoCubes()
{
    MeshPart first = GeometryFixtures::part(GeometryFixtures::cube(2));
    // The space is deliberate input: the OBJ check further down expects the object to be called
    // cube_un.
    first.name = QStringLiteral("cube un");
    auto holder = SceneNode::make();
    holder->setTransform(SceneMatrix::translation({5, 0, 0}));
    auto child = SceneNode::make(GeometryFixtures::soup(GeometryFixtures::cube(2)));
    child->setTransform(SceneMatrix::translation({10, 0, 0}));
    holder->addChild(child);
    // The second part has no name, which the OBJ writer renders as "piece". Its cube sits at 5 +
    // 10 = 15 along x, so it spans 15 to 17.
    return {first, {std::nullopt, holder}};
}

} // namespace

TEST(MeshExporter, ExportAndReadBackKeepTrianglesAreaAndVolume)
{
    QTemporaryDir dir;
    const auto parts = twoCubes();
    // Measured on the trees in memory, before any file exists, so it is the reference for every
    // format in the loop.
    const MeshInspection original = inspect(parts);
    // The STL and OBJ files left by this loop are read again below, so both formats must stay in
    // the supported list.
    for (const ModelFileFormat format : MeshExporter::supportedFormats()) {
        const QString path = dir.filePath(QStringLiteral("export.") + format.rawValue());
        ASSERT_TRUE(MeshExporter::exportParts(parts, path, format));
        const MeshInspection again = inspect(reload(path));
        // Two cubes of six faces, two triangles a face: 2 × 12 = 24.
        EXPECT_EQ(again.triangleCount, 24);
        EXPECT_NEAR(again.surfaceAreaMM2, original.surfaceAreaMM2, 1e-9);
        EXPECT_NEAR(again.signedVolumeMM3, original.signedVolumeMM3, 1e-9);
        EXPECT_EQ(again.dimensions.width, 17); // 0 … 2 and 15 … 17
    }
    const QByteArray stl = TestSupport::readFile(dir.filePath(QStringLiteral("export.stl")));
    // A binary STL is an 80-byte header, a 4-byte count and 50 bytes a triangle, here 84 + 1200 =
    // 1284 bytes. Any other size would mean a wrong count or stray bytes.
    ASSERT_EQ(stl.size(), 84 + 50 * 24);
    EXPECT_EQ(stl.left(80), QByteArray(80, '\0'));
    std::uint32_t count = 0;
    // Copied rather than read through a cast pointer, since the bytes in the array are not a
    // std::uint32_t object.
    std::memcpy(&count, stl.constData() + 80, 4);
    EXPECT_EQ(count, 24u);
    float normal[3];
    std::memcpy(normal, stl.constData() + 84, 12); // the bottom face looks down
    EXPECT_EQ(normal[2], -1.0f);

    const QByteArray obj = TestSupport::readFile(dir.filePath(QStringLiteral("export.obj")));
    EXPECT_TRUE(obj.startsWith("# Export Ovrane\no cube_un\nv 0.0 0.0 0.0\nv 2.0 2.0 0.0\n"));
    EXPECT_TRUE(obj.contains("\no piece\nv 15.0 0.0 0.0\n"));
    EXPECT_TRUE(obj.contains("\nf 37 38 39\n")); // the second part's vertices follow the first's 36
    EXPECT_TRUE(obj.endsWith("\n"));
}

TEST(MeshExporter, NamesDroppedTrianglesAndRefusals)
{
    QTemporaryDir dir;
    // A name cannot inject lines; triangles naming a vertex out of range are dropped.
    auto geometry = SceneGeometry::make(GeometrySource::makeVectors(GeometrySource::Semantic::vertex, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                        GeometryElement::makeTriangles({0, 1, 2, 0, 1, 3}));
    // Each line break and space in the name becomes one underscore, including the carriage return
    // and U+2028, hence the two underscores before b. The second triangle names vertex 3 while
    // only 0 to 2 exist, so a single f line is expected, with its indices counted from 1.
    const std::vector<MeshPart> parts{{QStringLiteral("a\nv 9 9 9\r\u2028b"), SceneNode::make(geometry)}};
    const QString obj = dir.filePath(QStringLiteral("nom.obj"));
    ASSERT_TRUE(MeshExporter::exportParts(parts, obj, ModelFileFormat::obj));
    EXPECT_EQ(TestSupport::readFile(obj), QByteArray("# Export Ovrane\no a_v_9_9_9__b\nv 0.0 0.0 0.0\nv 1.0 0.0 0.0\nv 0.0 1.0 0.0\nf 1 2 3\n"));

    // A part without geometry is refused as unloadable even though PLY is not an export target
    // either: having nothing to write is reported ahead of the unsupported format. The next check
    // uses a part with triangles to reach the format error.
    const std::vector<MeshPart> empty{{std::nullopt, SceneNode::make()}};
    EXPECT_EQ(MeshExporter::exportParts(empty, dir.filePath(QStringLiteral("x.ply")), ModelFileFormat::ply).error(),
              ModelConverterError::unableToLoadAsset());
    EXPECT_EQ(MeshExporter::exportParts(parts, dir.filePath(QStringLiteral("x.ply")), ModelFileFormat::ply).error(),
              ModelConverterError::unsupportedExportFormat());
    // The parent folder does not exist, and the exporter reports a failure rather than creating
    // it.
    EXPECT_EQ(MeshExporter::exportParts(parts, dir.filePath(QStringLiteral("absent/x.stl")), ModelFileFormat::stl).error(),
              ModelConverterError::exportFailed());
    CancellationSource cancelled;
    // Cancelled before the call, so the export meets the request from the start.
    cancelled.cancel();
    EXPECT_EQ(MeshExporter::exportParts(parts, dir.filePath(QStringLiteral("annule.stl")), ModelFileFormat::stl, cancelled).error(),
              ModelConverterError::cancelled());
    // Only the file of the one successful export may remain. Hidden files are listed as well, so a
    // leftover whose name starts with a dot would show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("nom.obj")});
}

// A part 100,000 nodes deep is written whole, every level's transform applied: the walk holds
// no frame per level.
TEST(MeshExporter, TreesFarDeeperThanTheStack)
{
    // The top handle is kept for the export while node walks down to the deepest level.
    auto top = SceneNode::make();
    auto node = top;
    for (int i = 0; i < 100'000; ++i) {
        auto child = SceneNode::make();
        // Each level adds 1 along z, so the deepest node ends at 100,000. A single skipped
        // transform would change the expected vertex line.
        child->setPosition({0, 0, 1});
        node->addChild(child);
        node = child;
    }
    // Only the deepest node has geometry, so the export must reach the bottom of the tree to write
    // anything.
    node->setGeometry(SceneGeometry::make(GeometrySource::makeVectors(GeometrySource::Semantic::vertex, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                          GeometryElement::makeTriangles({0, 1, 2})));
    QTemporaryDir dir;
    const QString obj = dir.filePath(QStringLiteral("profond.obj"));
    ASSERT_TRUE(MeshExporter::exportParts({{std::nullopt, top}}, obj, ModelFileFormat::obj));
    EXPECT_TRUE(TestSupport::readFile(obj).contains("v 0.0 0.0 100000.0\n"));
}

TEST(MeshExporter, NumberDescriptions)
{
    // The pairs sit on the edges of the notation. 0.0001 stays decimal while 0.00001 turns to an
    // exponent, and 16777216 (2^24) stays decimal while the next float, 16777218, does not. Whole
    // numbers keep ".0", negative zero keeps its sign, and 0.1f gives "0.1" rather than the longer
    // digits of its exact value.
    const struct {
        float value;
        const char* text;
    } cases[] = {{1, "1.0"},         {0.5f, "0.5"},         {0.0001f, "0.0001"},    {0.00001f, "1e-05"},
                 {16777216, "16777216.0"}, {16777218, "1.6777218e+07"}, {-2.5f, "-2.5"}, {0.1f, "0.1"},
                 {123.456f, "123.456"}, {1e20f, "1e+20"},     {-0.0f, "-0.0"},        {0.0f, "0.0"},
                 {1.0f / 0.0f, "inf"},  {-1.0f / 0.0f, "-inf"}, {std::nanf(""), "nan"}, {1.5e-38f, "1.5e-38"},
                 {100, "100.0"},        {0.00012345f, "0.00012345"}};
    for (const auto& c : cases) {
        // The description is appended to the string, so every case starts from a new one.
        std::string text;
        NumberText::appendDescription(text, c.value);
        EXPECT_EQ(text, c.text);
    }
}

TEST(ModelConverter, TargetsFollowTheCapabilityTable)
{
    using F = ModelFileFormat;
    // Vectors are compared element by element, so the order of the targets is checked as well as
    // their presence.
    EXPECT_EQ(ModelConverter::exportFormats(F::threeMF), (std::vector<ModelFileFormat>{F::stl, F::obj}));
    EXPECT_EQ(ModelConverter::exportFormats(F::glb), (std::vector<ModelFileFormat>{F::stl, F::obj}));
    // STL is missing from its own targets, whereas USDZ, which is not a target, gets all three.
    EXPECT_EQ(ModelConverter::exportFormats(F::stl), (std::vector<ModelFileFormat>{F::obj, F::ply}));
    EXPECT_EQ(ModelConverter::exportFormats(F::usdz), (std::vector<ModelFileFormat>{F::stl, F::obj, F::ply}));
    // An empty list means that no conversion is offered from that format.
    EXPECT_TRUE(ModelConverter::exportFormats(F::other).empty());
    EXPECT_TRUE(ModelConverter::exportFormats(F::abc).empty());
    EXPECT_TRUE(ModelConverter::exportFormats(F::fbx).empty());
    EXPECT_EQ(ModelConverterError::unsupportedExportFormat().description(),
              QStringLiteral("Ce format d'export n'est pas pris en charge."));
}

TEST(ModelConverter, ConvertsBetweenTheFormatsOfTheTable)
{
    QTemporaryDir dir;
    const QString usdz = dir.filePath(QStringLiteral("cube.usdz"));
    // The archive is written straight to disk here, which is why the table below gives cube.usdz
    // no bytes.
    ASSERT_TRUE(ModelFixtures::writeZip(usdz, {{"cube.usda", ModelFixtures::cubeUSDA()}}));
    const struct {
        QString name;
        QByteArray bytes;
    } sources[] = {{QStringLiteral("cube.obj"), ModelFixtures::cubeOBJ()},
                   {QStringLiteral("cube.ply"), ModelFixtures::cubePLY(true)},
                   {QStringLiteral("cube.dae"), ModelFixtures::cubeDAE()},
                   {QStringLiteral("cube.usdz"), {}}};
    for (const auto& source : sources) {
        const QString path = dir.filePath(source.name);
        // Empty bytes mark a source already on disk; writing them would replace the archive with
        // an empty file.
        if (!source.bytes.isEmpty())
            TestSupport::writeFile(path, source.bytes);
        const auto format = ModelFileFormat::fromFileExtension(QFileInfo(path).suffix());
        for (const ModelFileFormat target : ModelConverter::exportFormats(format)) {
            SCOPED_TRACE((source.name + QStringLiteral(" → ") + target.rawValue()).toStdString());
            // All the sources share the base name cube, so the source format goes into the output
            // name, as in cube-ply.stl, and conversions do not overwrite each other.
            const QString out = dir.filePath(QStringLiteral("converti/") + QFileInfo(path).baseName() + QStringLiteral("-") +
                                             format.rawValue() + QStringLiteral(".") + target.rawValue());
            // mkpath also succeeds when the folder is already there, so repeating it for every
            // target does no harm.
            QDir().mkpath(QFileInfo(out).path());
            const auto converted = ModelConverter::convert(path, target, out);
            ASSERT_TRUE(converted) << converted.error().description().toStdString();
            const MeshInspection inspection = inspect(reload(out));
            // The fixtures describe six quads, and each must come out as two triangles.
            EXPECT_EQ(inspection.triangleCount, 12);
            // The volume is 10 × 10 × 10 for every source, even the COLLADA one that declares
            // inches: scaling by 25.4 would give about 16,387. A positive sign also requires the
            // faces to keep their outward winding.
            EXPECT_NEAR(inspection.signedVolumeMM3, 1000, 1e-6);
        }
    }
}

TEST(ModelConverter, RefusalsLeaveNoFile)
{
    QTemporaryDir dir;
    const QString obj = dir.filePath(QStringLiteral("cube.obj"));
    TestSupport::writeFile(obj, ModelFixtures::cubeOBJ());
    // The failing calls below all aim at this one path, so a single listing at the end covers them
    // together.
    const QString out = dir.filePath(QStringLiteral("sortie/cube.stl"));
    QDir().mkpath(QFileInfo(out).path());
    // No a.gltf was ever written, so this is the case of a missing source.
    EXPECT_EQ(ModelConverter::convert(dir.filePath(QStringLiteral("a.gltf")), ModelFileFormat::stl, out).error(),
              ModelConverterError::unableToLoadAsset());
    EXPECT_EQ(ModelConverter::convert(obj, ModelFileFormat::usdz, out).error(), ModelConverterError::unsupportedExportFormat());
    const QString damaged = dir.filePath(QStringLiteral("abime.ply"));
    // The header is well formed but promises 99 vertices, and the only line of data holds two of
    // the three or more numbers a point needs. This ends as a failed export, not as an unloadable
    // asset.
    TestSupport::writeFile(damaged, "ply\nformat ascii 1.0\nelement vertex 99\nend_header\n1 2\n");
    EXPECT_EQ(ModelConverter::convert(damaged, ModelFileFormat::stl, out).error(), ModelConverterError::exportFailed());
    const QString big = dir.filePath(QStringLiteral("gros.obj"));
    TestSupport::writeFile(big, {});
    // Growing the file by resize reaches one byte over the limit without writing that much data
    // from the test.
    ASSERT_TRUE(QFile::resize(big, ModelLoadingLimits::maximumFileSize + 1));
    EXPECT_EQ(ModelConverter::convert(big, ModelFileFormat::stl, out).error(), ModelConverterError::unableToLoadAsset());
    CancellationSource cancelled;
    cancelled.cancel();
    EXPECT_EQ(ModelConverter::convert(obj, ModelFileFormat::stl, out, cancelled).error(), ModelConverterError::cancelled());
    // Folders and hidden entries count too, so an abandoned temporary folder would fail the check
    // as surely as a partial result.
    EXPECT_TRUE(QDir(QFileInfo(out).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

namespace {

// A COLLADA document of instances nodes that each place the same mesh of triangleCount
// triangles (all on one triangle's corners): many triangles from a small file.
QString instancedDAE(const QString& path, int triangleCount, int instances)
{
    QByteArray indices;
    // Each triangle costs 6 bytes of text, so 40,000 of them take 240,000 bytes, and each further
    // instance adds only one short node.
    for (int t = 0; t < triangleCount; ++t)
        indices += "0 1 2 ";
    TestSupport::writeFile(path, QByteArray(R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <library_geometries><geometry id="g" name="tri"><mesh>
    <source id="p"><float_array id="pa" count="9">0 0 0 1 0 0 0 1 0</float_array>
      <technique_common><accessor source="#pa" count="3" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
    <vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
    <triangles count=")") + QByteArray::number(triangleCount) + R"("><input semantic="VERTEX" source="#v" offset="0"/><p>)" + indices + R"(</p></triangles>
  </mesh></geometry></library_geometries>
  <library_visual_scenes><visual_scene id="s">)" +
                                     QByteArray(R"(<node><instance_geometry url="#g"/></node>)").repeated(instances) + R"(</visual_scene></library_visual_scenes>
  <scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
)");
    // Handing the path back lets a caller write the document and name it in one expression.
    return path;
}

// Hidden entries are included because the export's temporary folder starts with a dot; without
// that flag, a leftover one would go unnoticed.
QStringList everythingIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// A conversion that fails after reading leaves no file: above the triangle limit (refused once
// read, before anything is written), cancelled while its result is being written (the check
// before the result is moved into place), and a destination that cannot be replaced (a folder
// stands there: the move fails, and the material library already moved beside it goes too).
TEST(ModelConverter, FailuresAfterReadingLeaveNoFile)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("sortie"));
    QDir().mkpath(out);

    const QString over = instancedDAE(dir.filePath(QStringLiteral("trop.dae")), 40'000, 101); // 4,040,000 triangles
    EXPECT_EQ(ModelConverter::convert(over, ModelFileFormat::ply, out + QStringLiteral("/trop.ply")).error(),
              ModelConverterError::unableToLoadAsset());
    EXPECT_TRUE(everythingIn(out).isEmpty());

    // The token is cancelled as soon as the result's file appears in its temporary folder:
    // writing 10 MB and syncing it leave the watcher ample time.
    const QString source = instancedDAE(dir.filePath(QStringLiteral("grand.dae")), 40'000, 5);
    CancellationSource token;
    // Shared by the two threads, hence atomic: the test sets it and the watcher polls it.
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        while (!done) {
            // The pattern must match the name the converter gives its temporary folder. If the two
            // drift apart, the watcher never cancels, the conversion succeeds and the assertion
            // after the join fails.
            for (const QString& folder : QDir(out).entryList({QStringLiteral(".ovrane-export-*")}, QDir::Dirs | QDir::Hidden))
                if (!everythingIn(out + QLatin1Char('/') + folder).isEmpty())
                    token.cancel();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // The result holds 40,000 × 5 = 200,000 triangles, which makes an STL of 84 + 50 × 200,000 =
    // 10,000,084 bytes.
    const auto cancelled = ModelConverter::convert(source, ModelFileFormat::stl, out + QStringLiteral("/grand.stl"), token);
    // Must come before the join, as the watcher loops until it sees this flag.
    done = true;
    // Joined before any ASSERT, because a failed ASSERT returns at once and destroying a thread
    // that is still joinable ends the whole program.
    watcher.join();
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), ModelConverterError::cancelled());
    EXPECT_TRUE(everythingIn(out).isEmpty());

    const QString obj = dir.filePath(QStringLiteral("cube.obj"));
    TestSupport::writeFile(obj, ModelFixtures::cubeOBJ());
    // The inner folder keeps cube.obj from being empty, so it can neither be replaced by a file
    // nor removed as an empty folder.
    QDir().mkpath(out + QStringLiteral("/cube.obj/occupé"));
    EXPECT_EQ(ModelConverter::convert(obj, ModelFileFormat::obj, out + QStringLiteral("/cube.obj")).error(),
              ModelConverterError::exportFailed());
    // The blocking folder is the only entry left: neither a material library nor a temporary
    // folder stays beside it.
    EXPECT_EQ(everythingIn(out), QStringList{QStringLiteral("cube.obj")});
}
