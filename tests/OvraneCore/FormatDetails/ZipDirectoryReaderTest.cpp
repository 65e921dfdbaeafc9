/*
 * Feeds hand-built archives to the central directory reader and to the USDZ summary made from its
 * listing. A RawZip takes entries and optional false header values, build() turns them into bytes,
 * and the reader returns either the files found or nothing. Damage is made by declaring wrong
 * values before the build or by patching bytes after it. The last test passes one archive through
 * the USDZ reader and the general format reader and expects equal results.
 */
#include "Formats/FormatDetails.h"
#include "Formats/USDZDetailsReader.h"
#include "Formats/ZipDirectoryReader.h"

#include "RawZip.h"

#include <gtest/gtest.h>

namespace {

// Gathers the ids rather than the bare paths. An id is the file's position and its path joined by
// "#", so one list comparison checks the order, the numbering and the names together.
QStringList paths(const std::vector<PackageFile>& files)
{
    QStringList list;
    for (const PackageFile& file : files)
        list.append(file.id);
    return list;
}

} // namespace

TEST(ZipDirectoryReader, ListsFilesSkippingDirectoriesWithoutUsingIds)
{
    RawZip zip;
    zip.entries = {{"textures/", ""}, {"model.usdc", "0123456789"}, {"textures/a.png", "png!"}};
    const auto files = ZipDirectoryReader::entries(zip.build());
    ASSERT_TRUE(files);
    // Numbers count the files kept, not the records read: "textures/" comes first in the directory
    // yet uses no number, so model.usdc is 0.
    EXPECT_EQ(paths(*files), (QStringList{"0#model.usdc", "1#textures/a.png"}));
    EXPECT_EQ((*files)[0].byteCount, 10);
    EXPECT_EQ((*files)[1].path, "textures/a.png");
}

TEST(ZipDirectoryReader, RefusesWhatIsNoArchive)
{
    // An end record takes 22 bytes without its comment, so 21 bytes can't hold one. The next
    // buffer is long enough but has no signature anywhere.
    EXPECT_FALSE(ZipDirectoryReader::entries(QByteArray(21, 'P')));
    EXPECT_FALSE(ZipDirectoryReader::entries(QByteArray(100000, 'x')));
    RawZip empty;
    // An archive with no file to list gives the same answer as no archive at all, whether it is
    // empty or holds only directories.
    EXPECT_FALSE(ZipDirectoryReader::entries(empty.build()));
    RawZip directories;
    directories.entries = {{"a/", ""}, {"b/", ""}};
    EXPECT_FALSE(ZipDirectoryReader::entries(directories.build()));
}

TEST(ZipDirectoryReader, FindsTheEndRecordBehindTheLongestComment)
{
    RawZip zip;
    zip.entries = {{"scene.usda", "#usda 1.0"}};
    zip.comment = QByteArray(65535, 'c');
    const QByteArray archive = zip.build();
    // The farthest the record can lie from the end: its 22 fixed bytes plus the longest comment a
    // 16-bit length can state, 22 + 65535 = 65557.
    EXPECT_EQ(ZipDirectoryReader::endOfCentralDirectoryOffset(archive), archive.size() - 65557);
    ASSERT_TRUE(ZipDirectoryReader::entries(archive));

    // One byte more of comment puts the record out of the window.
    QByteArray longer = archive;
    longer.append('c');
    EXPECT_FALSE(ZipDirectoryReader::entries(longer));
}

TEST(ZipDirectoryReader, SignatureInTheCommentNearestTheEndWins)
{
    RawZip zip;
    zip.entries = {{"a.usdc", "x"}};
    // A fake end record in the comment, pointing at nothing.
    QByteArray fake;
    // Four signature bytes and 18 zeros make a complete 22-byte end record that declares no
    // entries. With the four bytes after it, it starts 26 bytes from the end, nearer than the real
    // one, so a backward search meets it first and does not go on to the real record.
    RawZip::put32(fake, 0x06054B50);
    fake.append(QByteArray(18, '\0'));
    zip.comment = fake + QByteArray(4, 'z');
    EXPECT_FALSE(ZipDirectoryReader::entries(zip.build()));
}

TEST(ZipDirectoryReader, DirectoryThatLiesEndsTheListing)
{
    RawZip pastEnd;
    pastEnd.entries = {{"a.usdc", "x"}};
    // About 2 GiB, far beyond an archive of one tiny file, so the offset has to be compared with
    // the data size before anything is read there.
    pastEnd.directoryOffset = 0x7FFFFFFF;
    EXPECT_FALSE(ZipDirectoryReader::entries(pastEnd.build()));

    // A ZIP64 placeholder offset lists nothing; a placeholder size is taken at face value.
    RawZip zip64;
    zip64.entries = {{"a.usdc", "x"}};
    zip64.directoryOffset = 0xFFFFFFFF;
    EXPECT_FALSE(ZipDirectoryReader::entries(zip64.build()));
    RawZip placeholderSize;
    placeholderSize.entries = {{"a.usdc", "x", 0xFFFFFFFF}, {"b.png", "y"}};
    const auto files = ZipDirectoryReader::entries(placeholderSize.build());
    ASSERT_TRUE(files);
    // The declared size is 2^32 - 1, which would turn negative in a signed 32-bit count. The
    // listing reports it although the entry holds one byte.
    EXPECT_EQ((*files)[0].byteCount, 4294967295);

    // More records declared than exist: the listing ends at the end record's signature.
    RawZip tooMany;
    tooMany.entries = {{"a.usdc", "x"}, {"b.png", "y"}};
    tooMany.declaredTotal = 60000;
    ASSERT_TRUE(ZipDirectoryReader::entries(tooMany.build()));
    EXPECT_EQ(ZipDirectoryReader::entries(tooMany.build())->size(), 2u);

    // A damaged second record leaves the first file alone.
    RawZip damaged;
    damaged.entries = {{"a.usdc", "x"}, {"b.png", "y"}};
    QByteArray archive = damaged.build();
    // Searching again from one byte after the first match finds the second directory record. Local
    // file headers carry another signature (PK 3 4), so they can't be hit by mistake.
    const qsizetype second = archive.indexOf("PK\x01\x02", archive.indexOf("PK\x01\x02") + 1);
    // Overwrites the last of the four signature bytes, so the record is no longer recognised.
    archive[second + 3] = 9;
    const auto first = ZipDirectoryReader::entries(archive);
    ASSERT_TRUE(first);
    EXPECT_EQ(paths(*first), QStringList{"0#a.usdc"});

    // A name length that runs past the end stops the listing before reading it.
    RawZip truncated;
    truncated.entries = {{"a.usdc", "x"}};
    QByteArray cut = truncated.build();
    const qsizetype header = cut.indexOf("PK\x01\x02");
    // Bytes 28 and 29 of a directory record hold the name length, low byte first; both at 0xFF
    // declare a name of 65535 bytes.
    cut[header + 28] = char(0xFF), cut[header + 29] = char(0xFF);
    EXPECT_FALSE(ZipDirectoryReader::entries(cut));
}

TEST(ZipDirectoryReader, ExaminesAtMostFiveThousandRecords)
{
    RawZip zip;
    for (int i = 0; i < 6000; ++i)
        zip.entries.push_back({i < 10 ? QByteArray("d") + QByteArray::number(i) + "/" : "f" + QByteArray::number(i), ""});
    const auto files = ZipDirectoryReader::entries(zip.build());
    ASSERT_TRUE(files);
    // Directories use up the limit though they aren't listed: of the first 5000 records, d0/ to
    // d9/ are skipped, which leaves 4990 files.
    EXPECT_EQ(files->size(), 4990u);
}

TEST(ZipDirectoryReader, InvalidUtf8NamesAreRepaired)
{
    RawZip zip;
    // A lone 0xE9 followed by a dot is not valid UTF-8; the byte becomes one replacement character
    // and the rest of the name survives.
    zip.entries = {{QByteArray("caf\xE9.png"), "x"}};
    const auto files = ZipDirectoryReader::entries(zip.build());
    ASSERT_TRUE(files);
    EXPECT_EQ((*files)[0].path, QString::fromUtf8("caf\uFFFD.png"));
}

TEST(USDZDetails, RootLayerTexturesAndTotal)
{
    RawZip zip;
    zip.entries = {{"scene.USDA", "#usda 1.0"},   {"model.usdc", "PXR-USDC"}, {"tex/a.PNG", "1"},
                   {"tex/b.Jpeg", "22"},          {"tex/c.ktx2", "333"},      {"d.gif", "4444"},
                   {"e.tga", "55555"},            {"noextension", "6"}};
    const auto details = USDZDetailsReader::read(zip.build());
    ASSERT_TRUE(details);
    // Two files could be the root layer; the first in archive order wins, and the upper-case
    // extension does not rule it out.
    EXPECT_EQ(details->rootLayer, "scene.USDA");
    EXPECT_EQ(details->textureCount, 3);
    // The total takes in files of all kinds, even the one without an extension: 33 bytes.
    EXPECT_EQ(details->totalByteCount, 9 + 8 + 1 + 2 + 3 + 4 + 5 + 1);
    EXPECT_EQ(details->files.size(), 8u);

    // Built straight from a file list, without an archive. A nested usdz may serve as root layer,
    // while a list holding only an image has none.
    const USDZDetails nested({{"0#sub/inner.usdz", "sub/inner.usdz", 3}, {"1#readme", "readme", 4}});
    EXPECT_EQ(nested.rootLayer, "sub/inner.usdz");
    EXPECT_FALSE(USDZDetails({{"0#a.png", "a.png", 1}}).rootLayer);

    const auto wrapped = FormatDetails::read(ModelFileFormat::usdz, zip.build());
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(wrapped->kind(), FormatDetails::Case::usdz);
    EXPECT_EQ(*wrapped->usdz(), *details);
}
