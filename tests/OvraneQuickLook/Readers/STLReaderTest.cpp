/*
 * Feeds the STL reader binary and text built in memory, then one oversized file through the
 * importer. The binary reader answers with an empty result when the length does not fit the
 * triangle count, which leaves the bytes to be tried as text, and throws when the count is over
 * the limit passed to it. The text reader has no such empty answer: what it cannot use ends in an
 * error.
 */
#include "Import/ModelImportError.h"
#include "Preview/ModelImporter.h"
#include "ReaderTestSupport.h"
#include "STL/STLReader.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstring>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace OvraneQuickLook;
using ReaderTestSupport::bytes;
using ReaderTestSupport::failure;

namespace {


// Gives 84 + 50 × count bytes, with the header cut or padded to 80. Each record holds a normal,
// three corners and two zero bytes; the last corner's z is the triangle's number, so records can
// be told apart.
QByteArray binary(uint32_t count, const QByteArray& header = QByteArray(80, ' '))
{
    QByteArray data = header.leftJustified(80, ' ', true);
    data.append(reinterpret_cast<const char*>(&count), 4);
    for (uint32_t i = 0; i < count; ++i) {
        float values[12] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, float(i)};
        data.append(reinterpret_cast<const char*>(values), 48);
        data.append(2, '\0');
    }
    return data;
}


} // namespace

TEST(STLReader, BinaryIsDecidedByTheLengthAlone)
{
    const auto mesh = STLReader::readBinarySTL(bytes(binary(2, "solid looks like text")), 5000000);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->vertices.size(), 6u);
    EXPECT_EQ(mesh->triangles[1].first, 3);
    EXPECT_FLOAT_EQ(mesh->vertices[5][2], 1);
    EXPECT_TRUE(mesh->metadata.isEmpty());
    EXPECT_TRUE(mesh->configurationFiles.isEmpty());

    QByteArray truncated = binary(2);
    // Two triangles need 184 bytes; 183 no longer fit the count.
    truncated.chop(1);
    EXPECT_FALSE(STLReader::readBinarySTL(bytes(truncated), 5000000));
    EXPECT_FALSE(STLReader::readBinarySTL(bytes(QByteArray(83, 'x')), 5000000));
    // A count of zero with exactly 84 bytes is a valid binary file without triangles, not an empty
    // result.
    EXPECT_TRUE(STLReader::readBinarySTL(bytes(binary(0)), 5000000)->triangles.empty());

    // The limit itself is still accepted; one triangle more throws.
    EXPECT_TRUE(STLReader::readBinarySTL(bytes(binary(3)), 3));
    EXPECT_EQ(failure([&] { STLReader::readBinarySTL(bytes(binary(4)), 3); }), "Fichier trop volumineux pour un aperçu.");
}

TEST(STLReader, TextTakesEveryVertexLineOfFourTokens)
{
    // In the UTF-8 case the literal is split after the è because the letters c and e are
    // hexadecimal digits and would be taken into the escape.
    const struct {
        const char* name;
        QByteArray text;
        size_t triangles;
    } cases[] = {
        {"LF", "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid a\n", 1},
        {"CR only", "solid a\rvertex 0 0 0\rvertex 1 0 0\rvertex 0 1 0\rendsolid a\r", 1},
        {"CRLF and tabs", "solid a\r\n\tvertex\t0 0 0\r\n  vertex 1 0 0  \r\nvertex 0 1 +0\r\n", 1},
        {"next line and line separator", "vertex 0 0 0\xC2\x85vertex 1 0 0\xE2\x80\xA8vertex 0 1 0", 1},
        {"seven corners, the last dropped", "vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nvertex 0 0 1\nvertex 1 0 1\nvertex 0 1 1\nvertex 9 9 9\n", 2},
        {"capitals, four numbers and bad numbers skipped",
         "VERTEX 5 5 5\nvertex 1 2 3 4\nvertex 1 2 x\nvertex 1,5 0 0\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n", 1},
        {"UTF-8 name", "solid Pi\xC3\xA8" "ce\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendsolid\n", 1},
    };
    for (const auto& c : cases) {
        const MeshData mesh = STLReader::readASCIISTL(bytes(c.text), 5000000);
        EXPECT_EQ(mesh.triangles.size(), c.triangles) << c.name;
        EXPECT_EQ(mesh.vertices.size(), c.triangles * 3) << c.name;
        EXPECT_EQ(mesh.format, "STL") << c.name;
    }
}

TEST(STLReader, TextFailures)
{
    EXPECT_EQ(failure([] { STLReader::readASCIISTL(bytes("solid\nvertex 0 0 0\nvertex 1 0 0\nendsolid"), 5000000); }),
              "Aucune géométrie exploitable n’a été trouvée.");
    // A binary file cut short is neither binary nor text with corners.
    QByteArray truncated = QByteArray(84 + 50, '\x01');
    // The byte 0x01 is valid UTF-8, so this input passes the decoding and fails for want of
    // corners.
    truncated.chop(1);
    EXPECT_EQ(failure([&] { STLReader::readASCIISTL(bytes(truncated), 5000000); }),
              "Aucune géométrie exploitable n’a été trouvée.");
    // Text that is not UTF-8 is unreadable, corners or not: a name in Latin-1, a binary file
    // cut short.
    const QByteArray latin1 = "solid Pi\xE8" "ce\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendsolid\n";
    // The float 1.0 is stored with a byte 0x80, which cannot start a UTF-8 character, so this one
    // fails at the decoding.
    QByteArray cut = binary(2);
    cut.chop(1);
    for (const QByteArray& text : {latin1, cut})
        EXPECT_EQ(failure([&] { STLReader::readASCIISTL(bytes(text), 5000000); }), "Fichier 3D invalide : STL illisible");
    // Size bound before any decoding (limit × 250 ÷ 4), then the corner bound (3 × limit).
    EXPECT_EQ(failure([] { STLReader::readASCIISTL(bytes(QByteArray(251, ' ')), 4); }), "Fichier trop volumineux pour un aperçu.");
    // These 52 bytes pass the size bound for a limit of 1 (62), so it is the fourth corner, over 3
    // × 1, that is refused.
    EXPECT_EQ(failure([] { STLReader::readASCIISTL(bytes(QByteArray("vertex 0 0 0\n").repeated(4)), 1); }),
              "Fichier trop volumineux pour un aperçu.");
}

// A sparse STL that claims far more than the readers take is refused by its size, before any
// of it is mapped or read: the process does not grow by the file's length.
TEST(STLReader, AFileBeyondTheLimitIsRefusedBeforeItIsRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sparse.stl"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // 768 MiB, set by ftruncate without writing any data.
    constexpr off_t length = off_t(768) << 20;
    ASSERT_EQ(::ftruncate(fd, length), 0);
    ::close(fd);
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    try {
        ModelImporter::importModel(path);
        FAIL() << "a file beyond the limit was read";
    } catch (const ModelImportError& error) {
        EXPECT_EQ(error.kind(), ModelImportError::Kind::tooLarge);
    }
    ::getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is the process's peak, so this allows it to rise by less than 64 MiB, far below
    // the file's length.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024); // kibibytes
}
