#include "Geometry/MeshInspector.h"
#include "ModelFiles/STLMeshReader.h"

#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

std::span<const std::byte> span(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::byte*>(bytes.constData()), std::size_t(bytes.size())};
}

// A binary STL of count records (triangle i has its first corner at x = i), header text first.
QByteArray binary(std::uint32_t declared, std::uint32_t records, const QByteArray& header = {})
{
    QByteArray bytes(84 + 50 * qsizetype(records), '\0');
    std::memcpy(bytes.data(), header.constData(), size_t(std::min<qsizetype>(header.size(), 80)));
    std::memcpy(bytes.data() + 80, &declared, 4);
    for (std::uint32_t i = 0; i < records; ++i) {
        const float v[9] = {float(i), 0, 0, 1, 0, 0, 0, 1, 0};
        std::memcpy(bytes.data() + 84 + 50 * i + 12, v, 36);
    }
    return bytes;
}

std::size_t triangles(const STLMeshReader::Reading& reading)
{
    EXPECT_TRUE(reading);
    return reading && reading.value() ? reading.value()->size() / 9 : 0;
}

// A binary STL of the given corners (nine floats per triangle).
QByteArray binaryOf(const std::vector<float>& corners)
{
    const auto count = std::uint32_t(corners.size() / 9);
    QByteArray bytes = binary(count, count);
    for (std::uint32_t t = 0; t < count; ++t)
        std::memcpy(bytes.data() + 84 + 50 * t + 12, corners.data() + 9 * t, 36);
    return bytes;
}

// A wavy n × n grid of the given size, two triangles a square, corners repeated as in a file.
std::vector<float> wavyGrid(int n, float size)
{
    std::vector<float> corners;
    auto corner = [&](int x, int y) {
        corners.insert(corners.end(), {size * float(x) / float(n), size * float(y) / float(n),
                                       size * 0.1f * float(std::sin(x * 0.3) * std::cos(y * 0.2))});
    };
    for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y) {
            corner(x, y), corner(x + 1, y), corner(x + 1, y + 1);
            corner(x, y), corner(x + 1, y + 1), corner(x, y + 1);
        }
    return corners;
}

} // namespace

TEST(STLMeshReader, BinaryReadingsStrictAndLenient)
{
    const QByteArray solidHeader = binary(3, 3, "solid but really binary");
    const auto chosen = STLMeshReader::readVertices(span(solidHeader));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->first, STLFileReport::Encoding::binary);
    EXPECT_EQ(chosen->second.size(), 27u);
    EXPECT_EQ(chosen->second[9], 1.0f);

    EXPECT_EQ(triangles(STLMeshReader::binaryVertices(span(binary(0, 3)), false)), 0u);
    EXPECT_EQ(STLMeshReader::readVertices(span(binary(0, 3))).error(), SceneLoadingError::unreadable(QStringLiteral("STL")));

    QByteArray trailing = binary(5, 5) + QByteArray(10, 'x');
    EXPECT_EQ(triangles(STLMeshReader::binaryVertices(span(trailing), true)), 0u);
    EXPECT_EQ(triangles(STLMeshReader::binaryVertices(span(trailing), false)), 5u);
    QByteArray cut = binary(100, 61);
    cut.chop(25);
    EXPECT_EQ(triangles(STLMeshReader::binaryVertices(span(cut), false)), 60u);
    EXPECT_EQ(triangles(STLMeshReader::binaryVertices(span(QByteArray(83, '\0')), false)), 0u);
}

TEST(STLMeshReader, DeclaredCountAboveTheLimitIsRefusedBeforeCopying)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.stl"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray header = binary(4'000'001, 0);
    file.write(header);
    ASSERT_TRUE(file.resize(84 + 50 * qint64(4'000'001))); // sparse: the records are never touched
    file.close();
    const auto node = STLMeshReader::loadNode(path);
    ASSERT_FALSE(node);
    EXPECT_EQ(node.error(), SceneLoadingError::tooLarge());
    EXPECT_EQ(STLMeshReader::loadNode(dir.filePath(QStringLiteral("absent.stl"))).error(),
              SceneLoadingError::unreadable(QStringLiteral("STL")));
}

TEST(STLMeshReader, AsciiFiles)
{
    const QByteArray text = "solid first\r\n"
                            "  facet normal 0 0 1\r\n    outer loop\r\n"
                            "\tvertex 0 0 0\r\n      vertex 1e1 0 0\r\n      vertex 0 +10 -0.5\r\n"
                            "    endloop\r\n  endfacet\r\n"
                            "  facet normal 0 0 1\n outer loop\n vertex 0 0 0\n vertex abc 0 0\n vertex 1 1 1\n endloop\n endfacet\n"
                            "  facet normal 0 0 1\n vertex 0 0 0\n vertex 1 0 0\n endfacet\n"
                            "endsolid first\n"
                            "solid second\n facet\n vertex 5 5 5\n vertex 6 5 5\n vertex 5 6 5\n endfacet\nendsolid";
    const auto reading = STLMeshReader::asciiVertices(span(text));
    ASSERT_EQ(triangles(reading), 2u);
    const auto& v = *reading.value();
    EXPECT_EQ((std::vector<float>(v.begin(), v.begin() + 9)), (std::vector<float>{0, 0, 0, 10, 0, 0, 0, 10, -0.5f}));
    EXPECT_EQ(v[9], 5.0f);
    EXPECT_EQ(STLMeshReader::solidName(span(text)), QStringLiteral("first"));

    // Upper-case keywords yield no facet: the file goes on to the lenient binary reading.
    QByteArray upper = "SOLID UPPER\nFACET NORMAL 0 0 1\nOUTER LOOP\nVERTEX 0 0 0\nVERTEX 1 0 0\nVERTEX 0 1 0\nENDLOOP\nENDFACET\nENDSOLID\n";
    EXPECT_EQ(triangles(STLMeshReader::asciiVertices(span(upper))), 0u);
    upper += QByteArray(200, ' ');
    const auto fallback = STLMeshReader::readVertices(span(upper));
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->first, STLFileReport::Encoding::binary);

    QByteArray nonAscii = "solid caf\xc3\xa9\n" + text.mid(12);
    EXPECT_EQ(triangles(STLMeshReader::asciiVertices(span(nonAscii))), 0u);
    EXPECT_EQ(triangles(STLMeshReader::asciiVertices(span(QByteArray()))), 0u);
    EXPECT_EQ(STLMeshReader::readVertices(span(QByteArray())).error(), SceneLoadingError::unreadable(QStringLiteral("STL")));
}

// Read in parts cut after "endfacet" lines, a text gives the same corners as in one pass,
// wherever the cuts fall: among facets with a fourth vertex, an invalid number, a missing
// "endfacet", an "endfacet" with no facet, and no line feed at the end.
TEST(STLMeshReader, AsciiTextReadInPartsGivesTheSameCorners)
{
    QByteArray text = "solid parts\n";
    int expected = 0;
    for (int i = 0; i < 300; ++i) {
        const QByteArray x = QByteArray::number(i);
        text += "facet normal 0 0 1\n outer loop\n";
        text += "  vertex " + x + " 0 0\n\tvertex 1 " + x + " 0\r\n  vertex 0 1 " + x + "\n";
        if (i % 7 == 3)
            text += "  vertex 9 9 9\n"; // a fourth: the facet starts again from it
        if (i % 11 == 5)
            text += "  vertex 1 x 1\n"; // not a vertex: skipped
        text += " endloop\n";
        if (i % 13 != 6 || i % 7 == 3)
            text += i % 17 == 2 ? "endfacet\nendfacet\n" : "endfacet\n";
        expected += i % 7 != 3 && i % 13 != 6; // a facet left open is closed by the next one
    }
    text += "endsolid parts";
    const auto whole = STLMeshReader::asciiVertices(span(text), std::size_t(1) << 30);
    ASSERT_EQ(triangles(whole), std::size_t(expected));
    for (const std::size_t partBytes : {1, 40, 97, 1000, 5000}) {
        const auto parts = STLMeshReader::asciiVertices(span(text), partBytes);
        ASSERT_TRUE(parts && parts.value()) << partBytes;
        EXPECT_TRUE(std::equal(whole.value()->begin(), whole.value()->end(), parts.value()->begin(), parts.value()->end()))
            << partBytes;
    }
    EXPECT_EQ(triangles(STLMeshReader::asciiVertices(span(text))), std::size_t(expected));
}

TEST(STLMeshReader, HeaderTextAndSolidName)
{
    const struct {
        QByteArray header;
        std::optional<QString> text;
    } headers[] = {
        {QByteArray(80, '\0'), std::nullopt},
        {QByteArray("  Exporté\x01 par\x7f X  ") + QByteArray(1, '\0') + "reste", QStringLiteral("Exporté par X")},
        {QByteArray("\xff\xfe ok"), QStringLiteral("\uFFFD\uFFFD ok")},
    };
    for (const auto& h : headers)
        EXPECT_EQ(STLMeshReader::headerText(span(h.header)), h.text) << h.header.constData();

    const struct {
        QByteArray text;
        std::optional<QString> name;
    } names[] = {
        {"solid   deux    mots\nfacet", QStringLiteral("deux mots")},
        {"solid\n", std::nullopt},
        {"SOLID Nom\r\n", QStringLiteral("Nom")},
        {"solidname x\n", std::nullopt},
        {"\r\n\nsolid  a\tb", QStringLiteral("a b")},
    };
    for (const auto& n : names)
        EXPECT_EQ(STLMeshReader::solidName(span(n.text)), n.name) << n.text.constData();
    EXPECT_EQ(STLFileReport::title(STLFileReport::Encoding::ascii), QStringLiteral("ASCII"));
    EXPECT_EQ(STLFileReport::title(STLFileReport::Encoding::binary), QStringLiteral("Binaire"));
}

TEST(STLMeshReader, ReportOfACube)
{
    const float s = 10;
    const float v[8][3] = {{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0}, {0, 0, s}, {s, 0, s}, {s, s, s}, {0, s, s}};
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    QByteArray bytes = binary(12, 12, "cube\0junk");
    for (int t = 0; t < 12; ++t)
        for (int k = 0; k < 3; ++k)
            std::memcpy(bytes.data() + 84 + 50 * t + 12 + 12 * k, v[faces[t][k]], 12);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cube.stl"));
    TestSupport::writeFile(path, bytes);
    const auto report = STLMeshReader::report(path);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->encoding, STLFileReport::Encoding::binary);
    EXPECT_EQ(report->header, QStringLiteral("cube"));
    EXPECT_EQ(report->solidName, std::nullopt);
    EXPECT_EQ(report->inspection.triangleCount, 12);
    EXPECT_EQ(report->inspection.topology, (MeshTopology{8, 0, 0, 0, true}));

    CancellationSource cancelled;
    cancelled.cancel();
    EXPECT_EQ(STLMeshReader::loadNode(path, cancelled).error(), SceneLoadingError::cancelled());
}

// The report of a file of exactly its declared records, whose corners are read into the
// inspection without being held, is the inspection of the loaded node to the last bit; so it is
// for the files it leaves to the node (a corner not finite, a model in metres).
TEST(STLMeshReader, ReportOfAFileReadInBlocksIsThatOfItsNode)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto seams = wavyGrid(200, 80); // 80,000 triangles: two chunks
    for (std::size_t i = 2; i < seams.size(); i += 29)
        if (seams[i] == 0)
            seams[i] = -0.0f;
    seams.insert(seams.end(), seams.begin(), seams.begin() + 18); // two triangles again: edges used three times
    seams.insert(seams.end(), {1, 1, 1, 1, 1, 1, 2, 2, 2}); // degenerate
    auto notFinite = wavyGrid(20, 50);
    notFinite[40] = nan;
    const std::vector<std::pair<std::string, std::vector<float>>> files{
        {"seams, signed zeros, repeats", seams},
        {"a corner not finite", notFinite},
        {"in metres", wavyGrid(30, 0.02f)},
        {"one triangle", {0, 0, 0, 20, 0, 0, 0, 20, 0}},
    };
    QTemporaryDir dir;
    for (const auto& [name, corners] : files) {
        const QString path = dir.filePath(QString::fromStdString(name) + QStringLiteral(".stl"));
        TestSupport::writeFile(path, binaryOf(corners));
        const auto report = STLMeshReader::report(path);
        const auto node = STLMeshReader::loadNode(path);
        ASSERT_TRUE(report && node) << name;
        const auto inspection = MeshInspector::inspect(**node, MeshInspector::withTopology);
        ASSERT_TRUE(inspection && inspection->topology) << name;
        EXPECT_EQ(report->inspection, *inspection) << name;
        EXPECT_EQ(report->encoding, STLFileReport::Encoding::binary);
    }
    CancellationSource cancelled;
    cancelled.cancel();
    EXPECT_EQ(STLMeshReader::report(dir.filePath(QStringLiteral("seams, signed zeros, repeats.stl")), cancelled).error(),
              SceneLoadingError::cancelled());
}

// A file of exactly its declared records is read in blocks rather than mapped, a file with a
// byte more through its mapping: the same corners either way, across the blocks' seams.
TEST(STLMeshReader, FilesReadInBlocksOrMappedGiveTheSameCorners)
{
    QTemporaryDir dir;
    const std::uint32_t count = 10'000;
    const QByteArray exact = binary(count, count);
    for (const QByteArray& bytes : {exact, exact + 'x'}) {
        const QString path = dir.filePath(QStringLiteral("grille-%1.stl").arg(bytes.size()));
        TestSupport::writeFile(path, bytes);
        const auto node = STLMeshReader::loadNode(path);
        ASSERT_TRUE(node);
        const GeometrySource* source = (*node)->geometry()->vertexSource();
        ASSERT_EQ(source->readablePositionCount(), 3 * std::int64_t(count));
        for (std::uint32_t t = 0; t < count; ++t) {
            ASSERT_EQ(source->position(3 * t)[0], float(t)) << t;
            ASSERT_EQ(source->position(3 * t + 1)[0], 1.0f) << t;
        }
    }
}

// A declared count whose record bytes (50 × 2,147,483,650 = 25 × 2^32 + 100) wrap to the size of
// a two-record file in 32 bits: not taken as an exact file (which would be refused as too large),
// but read leniently as the two records it holds, mapped or from its path.
TEST(STLMeshReader, DeclaredCountsThatWrapAreNotExact)
{
    const QByteArray bytes = binary(2'147'483'650u, 2);
    EXPECT_EQ(triangles(STLMeshReader::binaryVertices(span(bytes), true)), 0u);
    EXPECT_EQ(triangles(STLMeshReader::binaryVertices(span(bytes), false)), 2u);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("enroule.stl"));
    TestSupport::writeFile(path, bytes);
    const auto node = STLMeshReader::loadNode(path);
    ASSERT_TRUE(node);
    EXPECT_EQ((*node)->geometry()->vertexSource()->readablePositionCount(), 6);
}
