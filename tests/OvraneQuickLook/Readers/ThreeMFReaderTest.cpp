#include "ZipWriter.h"

#include "Analysis/MeshAnalyzer.h"
#include "Import/ModelImportError.h"
#include "ReaderTestSupport.h"
#include "Preview/ModelImporter.h"
#include "ThreeMF/ThreeMFReader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace OvraneQuickLook;
using ReaderTestSupport::bytes;
using ReaderTestSupport::failure;

namespace {

MeshData read(const QByteArray& file, const ThreeMFReadLimits& limits = {})
{
    return ThreeMFReader::readThreeMF({reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size())}, limits);
}


MeshAnalysis analyse(const MeshData& mesh)
{
    return MeshAnalyzer::analyze(mesh.vertices, mesh.triangles, mesh.format, mesh.metadata, mesh.configurationFiles);
}

} // namespace

TEST(ThreeMFReader, ReadsTheBuildInMillimetresWithItsFacts)
{
    QLocale::setDefault(QLocale::c());
    QByteArray model = ZipWriter::model(
        ZipWriter::cubeObject("1", " name=\"Cube\"") + "<object id=\"2\"/>",
        "<item objectid=\"1\" transform=\"1 0 0 0 1 0 0 0 1 5 0 0\"/>",
        "><metadata name=\"Designer\">  Ada  </metadata><metadata name=\"Blank\">   </metadata><metadata>sans nom</metadata");
    const MeshData mesh = read(ZipWriter::package(model.replace("unit=\"millimeter\"", "unit=\"inch\"") ,
                                                  {{"Metadata/Slic3r_PE.config", "x"}, {"Metadata/", ""}, {"3D/Texture/a.png", "p"}}));
    const MeshAnalysis analysis = analyse(mesh);
    EXPECT_EQ(analysis.triangleCount, 12);
    EXPECT_FLOAT_EQ(analysis.dimensionsMm[0], 254);
    // The unit applies after the item's transform, translation included.
    EXPECT_FLOAT_EQ(mesh.vertices.front()[0], 5 * 25.4f);
    EXPECT_EQ(mesh.metadata.value("Unité d'origine"), "pouce");
    EXPECT_EQ(mesh.metadata.value("Objets"), "2");
    EXPECT_EQ(mesh.metadata.value("Éléments du paquet"), "4");
    EXPECT_EQ(mesh.metadata.value("Designer"), "Ada");
    EXPECT_EQ(mesh.metadata.value("Métadonnée"), "sans nom");
    EXPECT_EQ(mesh.metadata.value("Objet 1"), "Cube");
    EXPECT_FALSE(mesh.metadata.contains("Blank"));
    EXPECT_EQ(mesh.configurationFiles, (QStringList{"Metadata/", "Metadata/Slic3r_PE.config"}));
    QLocale::setDefault(QLocale::system());
}

TEST(ThreeMFReader, MainPartAndItsBuild)
{
    // The main part is found in any letter case; without it, the first model part by name.
    const QByteArray cube = ZipWriter::model(ZipWriter::cubeObject("1"), "<item objectid=\"1\"/>");
    const QByteArray twoCubes = ZipWriter::model(ZipWriter::cubeObject("1"), "<item objectid=\"1\"/><item objectid=\"1\"/>");
    EXPECT_EQ(read(ZipWriter::write({{"a.model", cube}, {"3D/3DMODEL.MODEL", twoCubes}})).triangles.size(), 24u);
    EXPECT_EQ(read(ZipWriter::write({{"b/part.model", twoCubes}, {"a/part.model", cube}})).triangles.size(), 12u);

    // No build items: every object with vertices once, by id; a transform of 11 numbers is identity.
    const QByteArray noBuild = ZipWriter::model(ZipWriter::cubeObject("2") + ZipWriter::cubeObject("1")
                                                    + "<object id=\"3\"><components><component objectid=\"1\"/></components></object>",
                                                "");
    EXPECT_EQ(read(ZipWriter::package(noBuild)).triangles.size(), 24u);
    const QByteArray eleven = ZipWriter::model(ZipWriter::cubeObject("1"),
                                               "<item objectid=\"1\" transform=\"1 0 0 0 1 0 0 0 1 5 5\"/>");
    EXPECT_FLOAT_EQ(read(ZipWriter::package(eleven)).vertices[1][0], 10);

    // A build item may name its object in another model part (production packages).
    const QByteArray main = ZipWriter::model("", "<item objectid=\"7\" p:path=\"/3D/Objects/gear.model\"/>");
    const QByteArray gear = ZipWriter::model(ZipWriter::cubeObject("7"), "");
    EXPECT_EQ(read(ZipWriter::package(main, {{"3D/Objects/gear.model", gear}})).triangles.size(), 12u);
}

TEST(ThreeMFReader, ComponentsAreBoundedInDepthAndInPlacements)
{
    // One object that places itself: 33 levels, then it stops without error.
    const QByteArray self = ZipWriter::model(
        QByteArray(ZipWriter::cubeObject("1")).replace("</mesh>", "</mesh><components><component objectid=\"1\"/></components>"),
        "<item objectid=\"1\"/>");
    EXPECT_EQ(read(ZipWriter::package(self)).triangles.size(), 33u * 12u);

    // An object that names itself twice would make 2^33 placements without adding a vertex, so
    // no vertex limit would ever stop it: it ends as too large, at once.
    const QByteArray twice = ZipWriter::model(
        "<object id=\"2\"><components><component objectid=\"2\"/><component objectid=\"2\"/></components></object>",
        "<item objectid=\"2\"/>");
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(failure([&] { read(ZipWriter::package(twice)); }), "Fichier trop volumineux pour un aperçu.");
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST(ThreeMFReader, FailuresAndLimits)
{
    ThreeMFReadLimits small;
    small.maxVertexCount = 15; // two cubes parsed in two parts: 16 vertices
    const QByteArray main = ZipWriter::model(ZipWriter::cubeObject("1"),
                                             "<item objectid=\"1\"/><item objectid=\"5\" p:path=\"/3D/other.model\"/>");
    const QByteArray other = ZipWriter::model(ZipWriter::cubeObject("5"), "");
    const struct {
        const char* name;
        QByteArray file;
        ThreeMFReadLimits limits;
        QString expected;
    } cases[] = {
        {"no model part", ZipWriter::write({{"readme.txt", "x"}}), {}, "Package 3MF invalide : fichier .model absent"},
        {"not well formed", ZipWriter::package("<model><resources></model>"), {}, "Fichier 3D invalide : "},
        {"no geometry", ZipWriter::package(ZipWriter::model("<object id=\"1\"/>", "<item objectid=\"1\"/>")), {},
         "Aucune géométrie exploitable n’a été trouvée."},
        {"vertices of all parts together", ZipWriter::package(main, {{"3D/other.model", other}}), small,
         "Fichier trop volumineux pour un aperçu."},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(failure([&] { read(c.file, c.limits); }).startsWith(c.expected)) << c.name;
}

TEST(ThreeMFReader, UnsafeEntryNamesAreOnlyNames)
{
    // Nothing is ever written to disk: an entry named to climb out of a folder is just a key.
    const QByteArray cube = ZipWriter::model(ZipWriter::cubeObject("1"), "<item objectid=\"1\"/>");
    const MeshData mesh = read(ZipWriter::write({{"../../evil.model", cube}, {"/etc/passwd", "x"}}));
    EXPECT_EQ(mesh.triangles.size(), 12u);
}

TEST(ThreeMFReader, NonFiniteCoordinatesAreInvalidVertices)
{
    const QByteArray model = ZipWriter::model(
        QByteArray(ZipWriter::cubeObject("1")).replace("<vertex x=\"0\" y=\"0\" z=\"0\"/>", "<vertex x=\"nan\" y=\"0\" z=\"inf\"/>"),
        "<item objectid=\"1\"/>");
    const MeshAnalysis analysis = analyse(read(ZipWriter::package(model)));
    // The five triangles that use the first corner are left out; the others measure as usual.
    EXPECT_EQ(analysis.triangleCount, 7);
    EXPECT_TRUE(std::isfinite(analysis.volumeCm3));
    EXPECT_FLOAT_EQ(analysis.dimensionsMm[2], 10);
}

// The vertex and triangle lists are read by a scanner of their plain elements, the XML reader
// taking up again at anything else: every way of writing them reads as the reader alone would.
TEST(ThreeMFReader, MeshListsWrittenAnyWayReadAlike)
{
    const QByteArray plainVertex = "<vertex x=\"10\" y=\"0\" z=\"0\"/>";
    const QByteArray plainTriangle = "<triangle v1=\"0\" v2=\"2\" v3=\"1\"/>";
    const struct {
        const char* name;
        QByteArray from;
        QByteArray to;
        const char* failure; // empty when the cube reads whole
    } cases[] = {
        {"comment between elements", plainVertex, plainVertex + "<!-- <vertex x=\"1\" y=\"1\" z=\"1\"/> -->", ""},
        {"character reference in a value", plainVertex, "<vertex x=\"1&#48;\" y='0' z=\"0\"/>", ""},
        {"blanks around the equals sign", plainVertex, "<vertex x = \"10\"\ty=\"0\"\n z=\"0\" />", ""},
        {"element in capitals", plainVertex, "<Vertex x=\"10\" y=\"0\" z=\"0\"/>", ""},
        {"element with an end tag", plainTriangle, "<triangle v1=\"0\" v2=\"2\" v3=\"1\"></triangle>", ""},
        {"other attributes and single quotes", plainTriangle, "<triangle p1='3' v1='0' v2='2' v3='1' pid=\"1\"/>", ""},
        {"list start in a comment", "<vertices>", "<!-- <vertices> --><vertices >", ""},
        {"'>' in the list's attribute", "<triangles>", "<triangles note=\"a>b\">", ""},
        {"CDATA inside the list", "</triangles>", "<![CDATA[<triangle v1=\"0\" v2=\"1\" v3=\"2\"/>]]></triangles>", ""},
        {"repeated attribute", plainVertex, "<vertex x=\"10\" x=\"10\" y=\"0\" z=\"0\"/>", "Fichier 3D invalide : "},
        {"attributes without a blank between", plainTriangle, "<triangle v1=\"0\"v2=\"2\" v3=\"1\"/>", "Fichier 3D invalide : "},
        {"unclosed element at the end", "</vertices>", "<vertex x=\"1\" y=\"1\" z=\"1\"", "Fichier 3D invalide : "},
    };
    for (const auto& c : cases) {
        QByteArray object = ZipWriter::cubeObject("1");
        ASSERT_TRUE(object.contains(c.from)) << c.name;
        object.replace(object.indexOf(c.from), c.from.size(), c.to);
        const QByteArray file = ZipWriter::package(ZipWriter::model(object, "<item objectid=\"1\"/>"));
        if (*c.failure) {
            EXPECT_TRUE(failure([&] { read(file); }).startsWith(c.failure)) << c.name;
            continue;
        }
        const MeshData mesh = read(file);
        EXPECT_EQ(mesh.vertices.size(), 8u) << c.name;
        const MeshAnalysis analysis = analyse(mesh);
        EXPECT_EQ(analysis.triangleCount, 12) << c.name;
        EXPECT_DOUBLE_EQ(analysis.volumeCm3, 1.0) << c.name;
    }
}

// A sparse package that claims gigabytes is refused by its size, before any of it is mapped or
// read: the process does not grow by the file's length.
TEST(ThreeMFReader, APackageBeyondTheLimitIsRefusedBeforeItIsRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sparse.3mf"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    constexpr off_t length = off_t(3) << 30;
    ASSERT_EQ(::ftruncate(fd, length), 0);
    ::close(fd);
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    try {
        ModelImporter::importModel(path);
        FAIL() << "a package beyond the limit was read";
    } catch (const ModelImportError& error) {
        EXPECT_EQ(error.kind(), ModelImportError::Kind::tooLarge);
    }
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024); // kibibytes
}
