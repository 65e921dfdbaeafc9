/*
 * Writes small model files to a temporary directory, loads them through SceneLoader and checks
 * either the geometry that comes back or the exact error. The format is taken from the file's
 * suffix, so the name a test gives a file decides how it is read. Loaded parts go through
 * MeshInspector, whose counts, areas and edges are compared with values worked out by hand. 3MF
 * goes through a decoder given to the loader; the one used here counts its calls, so a test can
 * show that a check ran before any decoding. The importer and the converter are called directly
 * where the limit, cancellation or message is their own.
 */
#include "ModelFiles/SceneLoader.h"

#include "../Geometry/GeometryFixtures.h"
#include "Geometry/MeshInspector.h"
#include "Geometry/ModelLoadingLimits.h"
#include "ModelFixtures.h"
#include "ModelFiles/ModelConverter.h"
#include "ModelIO/ModelImporter.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>

namespace {

// A decoder of the tests' own: it hands out the parts it was given, or its error, and
// counts its calls.
class TestDecoder final : public ThreeMFSceneDecoding {
public:
    // Parts and errors both convert to the Result, so a test passes either one directly.
    explicit TestDecoder(Result<std::vector<MeshPart>, SceneLoadingError> answer) : m_answer(std::move(answer)) {}

    // Path and token are ignored: the answer is the same for every file, so a .3mf used with this
    // decoder needs no valid content.
    Result<std::vector<MeshPart>, SceneLoadingError> decodeMeshParts(const QString&, const CancellationToken&) const override
    {
        ++calls;
        return m_answer;
    }

    // Mutable because decoding is a const call, and atomic so that the count holds even if the
    // loader decodes on another thread.
    mutable std::atomic<int> calls = 0;

private:
    Result<std::vector<MeshPart>, SceneLoadingError> m_answer;
};

// A part whose one element declares the given number of triangles (for the limit checks).
MeshPart declaredTriangles(std::int64_t count)
{
    // Only the declared count changes. The sources and the rest of the element stay those of a
    // 12-triangle cube, so a limit of millions is tested without millions of triangles in memory.
    auto geometry = GeometryFixtures::soup(GeometryFixtures::cube(1));
    auto element = geometry->elements().front();
    element.primitiveCount = count;
    return {QStringLiteral("déclaré"), SceneNode::make(std::make_shared<SceneGeometry>(geometry->sources(), std::vector{element}))};
}

class SceneLoaderTest : public ::testing::Test {
protected:
    // Returns the full path, so that a call can be nested in load(). The suffix of the name
    // matters, since load() picks the format from it.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        TestSupport::writeFile(path, bytes);
        return path;
    }

    // The default loader is built without a decoder, so a .3mf loaded without a second argument
    // ends in decoderMissing. A name with no dot gives an empty suffix, which still reaches the
    // loader as a format to refuse.
    Result<std::vector<MeshPart>, SceneLoadingError> load(const QString& path, const SceneLoader& loader = SceneLoader())
    {
        return loader.loadParts(path, ModelFileFormat::fromFileExtension(QFileInfo(path).suffix()));
    }

    // GoogleTest builds a new fixture for each test, so no file is left over from one test to the
    // next. Files of the same test share the directory, which lets an OBJ find its material
    // library.
    QTemporaryDir m_dir;
};

MeshInspection inspect(const std::vector<MeshPart>& parts)
{
    // ASSERT macros need a function that returns void, so a failure is only recorded here. The
    // empty inspection then fails the caller's own checks instead of reading a result that holds
    // no value.
    auto inspection = MeshInspector::inspect(parts, MeshInspector::withTopology);
    EXPECT_TRUE(inspection);
    return inspection ? *inspection : MeshInspection{};
}

} // namespace

TEST_F(SceneLoaderTest, EveryImportedFormatGivesTheWholeCube)
{
    // Built on the spot so that the package's bytes can sit in the table below like the others.
    // The image beside the layer makes the loader pick the scene out of several entries.
    const QByteArray zipped = [&] {
        const QString package = m_dir.filePath(QStringLiteral("tmp.zip"));
        EXPECT_TRUE(ModelFixtures::writeZip(package, {{"cube.usda", ModelFixtures::cubeUSDA()}, {"texture.png", "png"}}));
        return TestSupport::readFile(package);
    }();
    const struct {
        QString name;
        QByteArray bytes;
    } cases[] = {
        {QStringLiteral("cube.obj"), ModelFixtures::cubeOBJ()},
        {QStringLiteral("ascii.ply"), ModelFixtures::cubePLY(false)},
        {QStringLiteral("binaire.ply"), ModelFixtures::cubePLY(true)},
        {QStringLiteral("pouces.dae"), ModelFixtures::cubeDAE()},
        {QStringLiteral("cube.usdz"), zipped},
        {QStringLiteral("cube.usda"), ModelFixtures::cubeUSDA()},
        {QStringLiteral("cube.gltf"), ModelFixtures::cubeGLTF(false)},
        {QStringLiteral("cube.glb"), ModelFixtures::cubeGLTF(true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const auto parts = load(write(c.name, c.bytes));
        // Stops the whole test at the first format that fails, because the next line reads the
        // parts.
        ASSERT_TRUE(parts) << parts.error().description().toStdString();
        const MeshInspection inspection = inspect(*parts);
        EXPECT_EQ(inspection.triangleCount, 12); // quads triangulated
        // A cube of side 10 has 6 × 10 × 10 = 600 of surface and 10 × 10 × 10 = 1000 of volume.
        // The sign counts too: faces turned inside out would give -1000.
        EXPECT_NEAR(inspection.surfaceAreaMM2, 600, 1e-9);
        EXPECT_NEAR(inspection.signedVolumeMM3, 1000, 1e-9);
        ASSERT_TRUE(inspection.topology);
        // The 12 triangles have 36 sides, which pair up into 18 shared edges on a closed cube. A
        // lost triangle or corners that no longer match would leave sides without a partner.
        EXPECT_EQ(inspection.topology->boundaryEdgeCount, 0);
    }
}

TEST_F(SceneLoaderTest, CollladaKeepsItsUnitsAxesAndNodeTransform)
{
    const auto parts = load(write(QStringLiteral("pouces.dae"), ModelFixtures::cubeDAE()));
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 1u);
    EXPECT_EQ(parts->front().name, QStringLiteral("piece"));
    // Inches and z up stay as written: no scale to metres, no turn to y up.
    EXPECT_EQ(parts->front().node->transform(), SceneMatrix::translation({0, 0, 5}));
    // The box is in the node's own coordinates, so the move of 5 along z is not in it: otherwise
    // the top would be at 15. A conversion from inches to millimetres would give 254 instead of
    // 10.
    EXPECT_EQ(parts->front().node->boundingBox().max, (SceneVector3{10, 10, 10}));
}

TEST_F(SceneLoaderTest, UsdLayerKeepsPrimNamesAndTransforms)
{
    const auto parts = load(write(QStringLiteral("cube.usda"), ModelFixtures::cubeUSDA()));
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 1u);
    EXPECT_EQ(parts->front().name, QStringLiteral("Root"));
    EXPECT_EQ(parts->front().node->transform(), SceneMatrix::translation({0, 0, 5}));
    ASSERT_EQ(parts->front().node->children().size(), 2u); // the scope, but not the material in it
    EXPECT_TRUE(parts->front().node->children().back()->children().empty());
    // The cube comes first and the scope last, so the order of the children is checked along with
    // the names.
    EXPECT_EQ(parts->front().node->children().front()->name(), QStringLiteral("Cube"));
}

TEST_F(SceneLoaderTest, StlAndThreeMFThroughTheTestDecoder)
{
    // A binary STL laid out by hand: an 80-byte header, a 4-byte triangle count at 80, then 50
    // bytes for the triangle. Its normal takes bytes 84 to 95 and stays zero, the three corners
    // take 36 bytes from 96, and the last two bytes are the attribute field.
    QByteArray stl(84 + 50, '\0');
    const std::uint32_t one = 1;
    const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::memcpy(stl.data() + 80, &one, 4);
    std::memcpy(stl.data() + 96, corners, 36);
    const auto stlParts = load(write(QStringLiteral("un.stl"), stl));
    ASSERT_TRUE(stlParts);
    ASSERT_EQ(stlParts->size(), 1u);
    // The part has no name at all: the loader does not fall back on the file's name.
    EXPECT_FALSE(stlParts->front().name);

    const auto decoder = std::make_shared<TestDecoder>(std::vector{GeometryFixtures::part(GeometryFixtures::cube(2))});
    const QString threeMF = write(QStringLiteral("plateau.3mf"), "PK");
    const auto decoded = load(threeMF, SceneLoader(decoder));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(inspect(*decoded).triangleCount, 12);

    // The decoder's own errors reach the caller unchanged.
    const auto failing = std::make_shared<TestDecoder>(fail(SceneLoadingError::decoderFailed(QStringLiteral("Archive abîmée."))));
    // The same file was accepted just above, so the refusal can only come from the decoder.
    const auto refused = load(threeMF, SceneLoader(failing));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().description(), QStringLiteral("Archive abîmée."));
}

TEST_F(SceneLoaderTest, Refusals)
{
    // Never written to disk. It must give the same error as the FBX file that exists, which shows
    // that the format is refused whether or not there is a file.
    const QString absentFbx = m_dir.filePath(QStringLiteral("absent.fbx"));
    const QString binaryPackage = m_dir.filePath(QStringLiteral("binaire.usdz"));
    ASSERT_TRUE(ModelFixtures::writeZip(binaryPackage, {{"scene.usdc", "PXR-USDC\0\0\0\0"}}));
    const QString binaryNamedUsd = m_dir.filePath(QStringLiteral("binaire2.usdz"));
    // A .usd entry may hold text or binary, so the entry's name does not settle it and the refusal
    // has to come from the leading bytes.
    ASSERT_TRUE(ModelFixtures::writeZip(binaryNamedUsd, {{"scene.usd", QByteArray("PXR-USDC") + QByteArray(80, '\0')}}));

    // The files are written while this table is built, before the first load. Errors are compared
    // whole, with the format name they carry: .abc must report Alembic, and a file without a
    // suffix an empty name. The two absent files at the end differ on purpose: a missing STL is
    // unreadable, while a 3MF without a decoder reports the decoder, even though the file is
    // missing too.
    const struct {
        QString path;
        SceneLoadingError expected;
    } cases[] = {
        {write(QStringLiteral("modèle.fbx"), "Kaydara FBX Binary"), SceneLoadingError::unreadableFormat(QStringLiteral("FBX"))},
        {absentFbx, SceneLoadingError::unreadableFormat(QStringLiteral("FBX"))},
        {write(QStringLiteral("anim.abc"), "Ogawa"), SceneLoadingError::unreadable(QStringLiteral("Alembic"))},
        {write(QStringLiteral("piece.step"), "ISO-10303-21;"), SceneLoadingError::unreadableFormat(QStringLiteral("STEP"))},
        {write(QStringLiteral("sans-extension"), "x"), SceneLoadingError::unreadableFormat(QString())},
        {binaryPackage, SceneLoadingError::unreadable(QStringLiteral("USDZ"))},
        {binaryNamedUsd, SceneLoadingError::unreadable(QStringLiteral("USDZ"))},
        {write(QStringLiteral("vide.dae"), ModelFixtures::cubeDAE(false)), SceneLoadingError::withoutGeometry()},
        {write(QStringLiteral("abime.obj"), "f 1 2 3\n"), SceneLoadingError::unreadable(QStringLiteral("OBJ"))},
        // Files on which the importer library would never return are refused before it sees them.
        {write(QStringLiteral("lettre.dae"), ModelFixtures::cubeDAE().replace("<p>0 3", "<p>0 x3")),
         SceneLoadingError::unreadable(QStringLiteral("DAE (Collada)"))},
        {write(QStringLiteral("sans-fin.ply"), ModelFixtures::cubePLY(false).replace("end_header", "end_head")),
         SceneLoadingError::unreadable(QStringLiteral("PLY"))},
        {m_dir.filePath(QStringLiteral("absent.stl")), SceneLoadingError::unreadable(QStringLiteral("STL"))},
        {m_dir.filePath(QStringLiteral("absent.3mf")), SceneLoadingError::decoderMissing(QStringLiteral("3MF"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto parts = load(c.path);
        ASSERT_FALSE(parts);
        EXPECT_EQ(parts.error(), c.expected);
    }
    // The text shown to the user is built from the format name in the error, so one format is
    // enough to pin the sentence.
    EXPECT_EQ(SceneLoadingError::unreadableFormat(QStringLiteral("FBX")).description(),
              QStringLiteral("Ovrane ne sait pas lire la géométrie d'un fichier FBX."));
}

TEST_F(SceneLoaderTest, SizeAndTriangleLimits)
{
    // Sizes are checked before the file is opened: sparse files of the limits plus one.
    const QString bigObj = m_dir.filePath(QStringLiteral("gros.obj"));
    // The file has to exist before it can be resized. Growing it writes no content, so a huge size
    // costs almost nothing on most file systems.
    TestSupport::writeFile(bigObj, {});
    ASSERT_TRUE(QFile::resize(bigObj, ModelLoadingLimits::maximumFileSize + 1));
    EXPECT_EQ(load(bigObj).error(), SceneLoadingError::tooLarge());

    // Exactly 4,000,000 triangles, the largest total accepted here. This decoder would succeed, so
    // the refusal of the next file is due to its size alone.
    const auto decoder = std::make_shared<TestDecoder>(std::vector{declaredTriangles(4'000'000)});
    const QString big3mf = m_dir.filePath(QStringLiteral("gros.3mf"));
    TestSupport::writeFile(big3mf, {});
    ASSERT_TRUE(QFile::resize(big3mf, ModelLoadingLimits::maximumThreeMFFileSize + 1));
    EXPECT_EQ(load(big3mf, SceneLoader(decoder)).error(), SceneLoadingError::tooLarge());
    EXPECT_EQ(decoder->calls, 0);
    // The file is still one byte too large, yet the missing decoder is what gets reported: that
    // check comes before the size check.
    EXPECT_EQ(load(big3mf).error(), SceneLoadingError::decoderMissing(QStringLiteral("3MF")));

    // Both limits are inclusive: a file of exactly the maximum size with exactly 4,000,000
    // triangles loads.
    ASSERT_TRUE(QFile::resize(big3mf, ModelLoadingLimits::maximumThreeMFFileSize));
    EXPECT_TRUE(load(big3mf, SceneLoader(decoder)));
    // Neither part is too large alone, but together they declare 4,000,001 triangles, one too
    // many. The limit is on the sum, so checking part by part would let this through.
    const auto over = std::make_shared<TestDecoder>(std::vector{declaredTriangles(3'000'000), declaredTriangles(1'000'001)});
    EXPECT_EQ(load(big3mf, SceneLoader(over)).error(), SceneLoadingError::tooLarge());

    // The importer counts the triangles of every polygon before building the scene.
    ModelImporter::Options fewTriangles;
    // The cube's quads count as two triangles each, 12 in all, which is one over this limit.
    // Counting polygons instead would let the file pass.
    fewTriangles.maximumTriangleCount = 11;
    const auto limited = ModelImporter::importFile(write(QStringLiteral("quads.obj"), ModelFixtures::cubeOBJ()), fewTriangles);
    ASSERT_FALSE(limited);
    EXPECT_EQ(limited.error().kind, ModelIOError::Kind::tooLarge);
}

// The importer library crashes on a material library whose texture line comes before its first
// material: it does so in its worker process, and the loader and the converter say so.
TEST_F(SceneLoaderTest, AReaderThatStopsIsUnreadableAndSaysSo)
{
    // Has to be in the same directory as the OBJ and bear the name on its mtllib line, or the
    // importer would not meet the faulty line order.
    write(QStringLiteral("piece.mtl"), "map_Kd rouge.png\nnewmtl rouge\nKd 1 0 0\n");
    const QString obj = write(QStringLiteral("piece.obj"), "mtllib piece.mtl\n" + ModelFixtures::cubeOBJ() + "usemtl rouge\n");
    const auto parts = load(obj);
    ASSERT_FALSE(parts);
    // The stopped reason sets this apart from the plain unreadable error of a malformed OBJ.
    // Reaching this line also shows that the crash stayed out of the test's own process.
    EXPECT_EQ(parts.error(), SceneLoadingError::unreadable(QStringLiteral("OBJ"), ReaderFailure::stopped));
    EXPECT_EQ(parts.error().description(), QStringLiteral("Ce fichier OBJ n'a pas pu être lu : le lecteur s'est arrêté."));

    const QString out = m_dir.filePath(QStringLiteral("piece.stl"));
    // The converter has an error type of its own but must pass on the same reason, and must leave
    // no output file behind when the source cannot be loaded.
    const auto converted = ModelConverter::convert(obj, ModelFileFormat::stl, out);
    ASSERT_FALSE(converted);
    EXPECT_EQ(converted.error(), ModelConverterError::unableToLoadAsset(ReaderFailure::stopped));
    EXPECT_EQ(converted.error().description(), QStringLiteral("Impossible de charger le fichier 3D source : le lecteur s'est arrêté."));
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(SceneLoaderTest, CancelledBeforeTheCallNeverOpensTheFile)
{
    const auto decoder = std::make_shared<TestDecoder>(std::vector{GeometryFixtures::part(GeometryFixtures::cube(2))});
    CancellationSource token;
    token.cancel();
    // None of these files exists. An attempt to open one would end in another error, as the
    // missing STL does in Refusals, so getting cancelled shows that the token was looked at first.
    // The decoder is supplied so that the 3MF case cannot stop at decoderMissing.
    for (const char* name : {"cube.obj", "cube.dae", "cube.stl", "cube.3mf", "cube.usdz", "cube.gltf"}) {
        const auto result = SceneLoader(decoder).loadParts(m_dir.filePath(QString::fromLatin1(name)),
                                                            ModelFileFormat::fromFileExtension(QFileInfo(QString::fromLatin1(name)).suffix()),
                                                            token);
        EXPECT_EQ(result.error(), SceneLoadingError::cancelled()) << name;
    }
    EXPECT_EQ(decoder->calls, 0);
    ModelImporter::Options cancelled;
    cancelled.cancellation = token;
    // This file exists and is a valid cube, so the cancelled token is the only thing that can make
    // the import fail.
    const auto imported = ModelImporter::importFile(write(QStringLiteral("cube.obj"), ModelFixtures::cubeOBJ()), cancelled);
    EXPECT_EQ(imported.error().kind, ModelIOError::Kind::cancelled);
}

TEST(SceneLoader, PartsOfARootKeepItsOwnGeometry)
{
    auto root = SceneNode::make(GeometryFixtures::soup(GeometryFixtures::cube(1)));
    root->setName(QStringLiteral("racine"));
    // A root that has geometry and no children is a part itself, under its own name. A root with
    // neither gives an empty list, not a part without triangles.
    EXPECT_EQ(SceneLoader::parts(*root).size(), 1u);
    EXPECT_EQ(SceneLoader::parts(*root).front().name, QStringLiteral("racine"));
    EXPECT_TRUE(SceneLoader::parts(*SceneNode::make()).empty());

    auto child = SceneNode::make(GeometryFixtures::soup(GeometryFixtures::cube(2)));
    child->setTransform(SceneMatrix::translation({1, 0, 0}));
    root->addChild(child);
    root->setTransform(SceneMatrix::translation({0, 2, 0}));
    const auto parts = SceneLoader::parts(*root);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, QStringLiteral("racine"));
    EXPECT_EQ(parts[0].node->geometry(), root->geometry()); // shared, not copied
    // The root's part must drop its children, which are parts of their own. Keeping them would
    // count the second cube twice: 36 triangles instead of 24.
    EXPECT_TRUE(parts[0].node->children().empty());
    // The root's move of (0, 2, 0) and the child's of (1, 0, 0) combine into (1, 2, 0). This is
    // written to a copy, because changing the child itself would shift it in the imported tree.
    EXPECT_EQ(parts[1].node->transform(), SceneMatrix::translation({1, 2, 0}));
    EXPECT_NE(parts[1].node, child); // a copy
    EXPECT_EQ(inspect(parts).triangleCount, 24);
    // The parts stand where the imported tree put them: the root's own geometry keeps the root's
    // transform, so its children take it too, or they would drift from it by that transform.
    const auto whole = MeshInspector::inspect({{std::nullopt, root}}, MeshInspector::withoutTopology);
    ASSERT_TRUE(whole);
    EXPECT_EQ(inspect(parts).dimensions, whole->dimensions);
    // The small cube covers x 0 to 1 and y 2 to 3; the large one covers x 1 to 3, y 2 to 4 and z 0
    // to 2. Together that is 3 × 2 × 2. Without the root's move the large cube would start at y 0
    // and the depth would be 3.
    EXPECT_EQ(inspect(parts).dimensions, (MeshDimensions{3, 2, 2}));
}

TEST(SceneLoader, MakeNodeAndMakeScene)
{
    // An empty list gives a node without children, not null.
    EXPECT_TRUE(SceneLoader::makeNode({})->children().empty());
    const MeshPart one = GeometryFixtures::part(GeometryFixtures::cube(1));
    // A single part is returned as its own node, with no group around it.
    EXPECT_EQ(SceneLoader::makeNode({one}), one.node);
    const std::vector parts{GeometryFixtures::part(GeometryFixtures::cube(1)), GeometryFixtures::part(GeometryFixtures::cube(1)),
                            GeometryFixtures::part(GeometryFixtures::cube(1))};
    // From two parts on, a group holds the very same nodes in list order, not copies. The group is
    // checked before makeScene is called, since the same nodes are handed over again there.
    const auto node = SceneLoader::makeNode(parts);
    ASSERT_EQ(node->children().size(), 3u);
    EXPECT_EQ(node->children()[2], parts[2].node);
    const Scene scene = SceneLoader::makeScene(parts);
    ASSERT_EQ(scene.rootNode()->children().size(), 3u);
    EXPECT_EQ(scene.rootNode()->children()[0], parts[0].node);
}

// A model none of whose triangles has finite corners, a point cloud among them, has no usable
// geometry, and says so whatever the road it was read by.
TEST_F(SceneLoaderTest, PointCloudsAndNonFiniteModelsHaveNoGeometry)
{
    const float inf = std::numeric_limits<float>::infinity();
    // A glTF file with one mesh and its buffer inline. The positions must be exactly 36 bytes,
    // three corners of three 4-byte floats, to match the lengths written below. There are no
    // indices, so the corners are used in order.
    auto gltf = [](const QByteArray& positions, const char* primitive) {
        return QByteArray(R"({"asset": {"version": "2.0"}, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
            "meshes": [{"primitives": [)") + primitive + R"(]}],
            "buffers": [{"byteLength": 36, "uri": "data:application/octet-stream;base64,)" + positions.toBase64() + R"("}],
            "bufferViews": [{"buffer": 0, "byteLength": 36}],
            "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"}]})";
    };
    const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const QByteArray finite(reinterpret_cast<const char*>(corners), sizeof corners);
    // Each of the three corners has one infinite coordinate, so not even one corner is usable.
    const float infinite[9] = {inf, 0, 0, 1, inf, 0, 0, 1, -inf};
    const QByteArray nonFinite(reinterpret_cast<const char*>(infinite), sizeof infinite);
    QByteArray stl(80, '\0');
    // The explicit lengths keep the zero bytes, which a plain C string would cut off. The total is
    // again 80 + 4 + 50 bytes.
    stl += QByteArray("\x01\0\0\0", 4) + QByteArray(12, '\0') + nonFinite + QByteArray(2, '\0');

    // Four files hold points and no triangle, then three hold a triangle with infinite corners. In
    // glTF, mode 0 means points and no mode means triangles, so the two glTF files fail for
    // different reasons.
    const QString paths[] = {
        write(QStringLiteral("nuage.ply"), "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                           "property float z\nend_header\n0 0 0\n1 0 0\n0 1 0\n"),
        write(QStringLiteral("nuage.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\n"),
        write(QStringLiteral("points.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\np 1 2 3\n"),
        write(QStringLiteral("nuage.gltf"), gltf(finite, R"({"attributes": {"POSITION": 0}, "mode": 0})")),
        write(QStringLiteral("infini.gltf"), gltf(nonFinite, R"({"attributes": {"POSITION": 0}})")),
        write(QStringLiteral("infini.stl"), stl),
        write(QStringLiteral("infini.obj"), "v inf 0 0\nv 1 inf 0\nv 0 1 -inf\nf 1 2 3\n"),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const auto parts = load(path);
        ASSERT_FALSE(parts);
        EXPECT_EQ(parts.error(), SceneLoadingError::withoutGeometry());
    }
    // One finite triangle is enough.
    EXPECT_TRUE(load(write(QStringLiteral("fini.gltf"), gltf(finite, R"({"attributes": {"POSITION": 0}})"))));
}

// Triangle strips (and fans) reach the scene graph as the triangles they stand for: a unit
// square of two triangles as a COLLADA strip and as a fan.
TEST_F(SceneLoaderTest, TriangleStripsThroughTheImporter)
{
    // Four points, (0,0), (1,0), (0,1) and (1,1) at z 0, make the 12 floats of the source. Only
    // the primitive element changes from one file to the other.
    auto dae = [](const QByteArray& primitive) {
        return QByteArray(R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <library_geometries><geometry id="g"><mesh>
    <source id="p"><float_array id="pa" count="12">0 0 0 1 0 0 0 1 0 1 1 0</float_array>
      <technique_common><accessor source="#pa" count="4" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
    <vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
    )") + primitive + R"(
  </mesh></geometry></library_geometries>
  <library_visual_scenes><visual_scene id="s"><node><instance_geometry url="#g"/></node></visual_scene></library_visual_scenes>
  <scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
)";
    };
    // The strip 0 1 2 3 stands for the triangles 0-1-2 and 1-2-3, which share the diagonal 1-2. A
    // fan turns around its first point, so the order becomes 0 1 3 2, giving 0-1-3 and 0-3-2 with
    // the diagonal 0-3.
    const QString paths[] = {
        write(QStringLiteral("bande.dae"), dae(R"(<tristrips count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2 3</p></tristrips>)")),
        write(QStringLiteral("eventail.dae"), dae(R"(<trifans count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 3 2</p></trifans>)")),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const auto parts = load(path);
        ASSERT_TRUE(parts) << parts.error().description().toStdString();
        const MeshInspection square = inspect(*parts);
        EXPECT_EQ(square.triangleCount, 2);
        EXPECT_DOUBLE_EQ(square.surfaceAreaMM2, 1);
        ASSERT_TRUE(square.topology);
        EXPECT_EQ(square.topology->uniqueVertexCount, 4);
        // Two triangles have six sides. The shared diagonal uses two of them and the four left are
        // the outline; triangles built from the wrong points would change this count or the area.
        EXPECT_EQ(square.topology->boundaryEdgeCount, 4);
    }
}
