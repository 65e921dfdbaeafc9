/*
 * Builds archives in memory with ZipWriter, opens their bytes with ZIPArchive and compares names,
 * contents and the exact text of failures. Damage comes in two ways: wrong fields that the writer
 * is asked for, and finished archives whose bytes are overwritten afterwards. The second way finds
 * its place by searching for byte patterns, so those tests depend on the field order in
 * ZipWriter::write. Limits go in when the archive is constructed, and empty braces take the
 * defaults.
 */
#include "ZipWriter.h"

#include "Import/ModelImportError.h"
#include "ReaderTestSupport.h"
#include "Zip/ZIPArchive.h"

#include <gtest/gtest.h>

using namespace OvraneQuickLook;
using ReaderTestSupport::bytes;
using ReaderTestSupport::failure;

TEST(ZIPArchive, ReadsStoredDeflatedAndZip64EntriesByExactName)
{
    // 13 * 500 = 6500 bytes of repeating text: the deflated payload is far shorter than the entry,
    // so mixing up the two sizes would show.
    const QByteArray text = QByteArray("a model part ").repeated(500);
    for (const bool zip64 : {false, true}) {
        const QByteArray file = ZipWriter::write({{"stored.txt", "plain bytes", 0}, {"Dir/deflated.model", text, 8}},
                                                 {zip64, {}});
        const ZIPArchive archive(bytes(file), {});
        EXPECT_EQ(archive.entryNames(), (QStringList{"stored.txt", "Dir/deflated.model"})) << zip64;
        EXPECT_EQ(archive.entryData("stored.txt"), QByteArray("plain bytes")) << zip64;
        EXPECT_EQ(archive.entryData("Dir/deflated.model"), text) << zip64;
        // A name that is not there gives a result that tests false; it does not raise a failure.
        EXPECT_FALSE(archive.entryData("dir/deflated.model")) << "names match exactly";
    }
}

TEST(ZIPArchive, LastOfDuplicateNamesWinsAndADeclaredEmptyEntryIsEmpty)
{
    // The two entries named "a" differ in content and in method, so picking the first would show.
    // The third has a real deflated payload of four bytes but declares 0, and the declared size
    // decides.
    const QByteArray file = ZipWriter::write({{"a", "first", 0}, {"a", "second", 8}, {"empty", "data", 8, false, 0u}});
    const ZIPArchive archive(bytes(file), {});
    EXPECT_EQ(archive.entryData("a"), QByteArray("second"));
    EXPECT_EQ(archive.entryData("empty"), QByteArray());
}

TEST(ZIPArchive, FailuresSayWhatIsWrong)
{
    const QByteArray good = ZipWriter::write({{"a.model", "<model/>", 8}});
    QByteArray damagedName = ZipWriter::write({{"a.model", "x", 0}, {"b\xFF.txt", "y", 0}});
    QByteArray farSignature = good;
    farSignature.append(QByteArray(30, 'x'));
    // An end record takes 22 bytes, so 21 cannot hold one. A ZIP comment has at most 65535 bytes,
    // so 65600 trailing blanks push the record out of the range where it may stand. The damaged
    // name belongs to another entry than the one asked for: the directory is checked as a whole.
    const struct {
        const char* name;
        QByteArray file;
        QString entry;
        QString expected;
    } cases[] = {
        {"21 bytes", QByteArray(21, 'P'), "a.model", "Package 3MF invalide : répertoire ZIP absent"},
        {"end record too far from the end", good + QByteArray(65600, ' '), "a.model",
         "Package 3MF invalide : répertoire ZIP absent"},
        {"method 12", ZipWriter::write({{"a.model", "<model/>", 12}}), "a.model",
         "Package 3MF invalide : méthode de compression ZIP non prise en charge (12)"},
        {"wrong checksum, stored", ZipWriter::write({{"a.model", "<model/>", 0, true}}), "a.model",
         "Package 3MF invalide : somme de contrôle ZIP incorrecte"},
        {"wrong checksum, deflated", ZipWriter::write({{"a.model", "<model/>", 8, true}}), "a.model",
         "Package 3MF invalide : somme de contrôle ZIP incorrecte"},
        {"declared larger than the stream", ZipWriter::write({{"a.model", "<model/>", 8, false, 200000000u}}), "a.model",
         "Package 3MF invalide : décompression ZIP impossible"},
        {"declared smaller than the stream", ZipWriter::write({{"a.model", QByteArray(5000, 'm'), 8, false, 10u}}),
         "a.model", "Package 3MF invalide : décompression ZIP impossible"},
        {"a damaged name elsewhere", damagedName, "a.model", "Package 3MF invalide : nom d’entrée ZIP invalide"},
    };
    for (const auto& c : cases) {
        // Constructed outside failure(), so a broken file must not raise here; the error is
        // expected from the first request for an entry.
        const ZIPArchive archive(bytes(c.file), {});
        EXPECT_EQ(failure([&] { archive.entryData(c.entry); }), c.expected) << c.name;
    }
    // A signature in the comment far enough from the end is the nearest candidate: it wins
    // (here it announces an empty directory).
    const QByteArray commentWithSignature = ZipWriter::write({{"a.model", "<model/>", 0}},
                                                             {false, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0')});
    // The comment is 4 + 18 = 22 bytes, exactly one end record, and its zeroed fields announce no
    // entries and no comment.
    EXPECT_TRUE(ZIPArchive(bytes(commentWithSignature), {}).entryNames().isEmpty());
    // A signature in the last 21 bytes of the comment is never a candidate.
    const QByteArray shortComment = ZipWriter::write({{"a.model", "<model/>", 0}}, {false, QByteArray("zPK\x05\x06", 5)});
    EXPECT_EQ(ZIPArchive(bytes(shortComment), {}).entryData("a.model"), QByteArray("<model/>"));
}

TEST(ZIPArchive, EntryCountLimitHoldsBeforeAnyNameIsRead)
{
    QList<ZipWriter::Entry> entries;
    for (int i = 0; i < 10001; ++i)
        entries.append({QByteArray::number(i), {}, 0});
    const QByteArray over = ZipWriter::write(entries);
    entries.removeLast();
    const QByteArray at = ZipWriter::write(entries);
    // The names "0" to "9999" remain after removeLast(), which puts the limit itself on the
    // accepted side: 10000 passes, 10001 does not.
    EXPECT_EQ(ZIPArchive(bytes(at), {}).entryNames().size(), 10000);
    EXPECT_EQ(failure([&] { ZIPArchive(bytes(over), {}).entryNames(); }), "Fichier trop volumineux pour un aperçu.");
}

TEST(ZIPArchive, OffsetsAndSizesPastTheFileNeverWrap)
{
    // A ZIP64 block naming an offset near 2^64: refused as too large, never added and wrapped.
    QByteArray file = ZipWriter::write({{"a.model", "<model/>", 0}}, {true, {}});
    // Tag 1 and length 8, both little-endian, open the ZIP64 block that the writer puts behind the
    // name in the directory. The eight bytes of the offset follow them.
    const qsizetype block = file.indexOf(QByteArray("\x01\x00\x08\x00", 4));
    ASSERT_GT(block, 0);
    // Bytes 0 to 6 become F0 and byte 7, the highest, becomes FF: the offset reads
    // 0xFFF0F0F0F0F0F0F0.
    for (int i = 0; i < 8; ++i)
        file[block + 4 + i] = char(0xF0 | (i == 7 ? 0x0F : 0));
    EXPECT_EQ(failure([&] { ZIPArchive(bytes(file), {}).entryData("a.model"); }), "Fichier trop volumineux pour un aperçu.");

    // A ZIP64 end record placed past the file.
    QByteArray pastEnd = ZipWriter::write({{"a.model", "<model/>", 0}}, {true, {}});
    // The locator holds a signature (4 bytes), a disk number (4) and then the offset of the ZIP64
    // end record, hence the 8 below. Eight FF bytes make that offset 2^64 - 1.
    const qsizetype locator = pastEnd.lastIndexOf(QByteArray("PK\x06\x07", 4));
    for (int i = 0; i < 8; ++i)
        pastEnd[locator + 8 + i] = char(0xFF);
    EXPECT_EQ(failure([&] { ZIPArchive(bytes(pastEnd), {}).entryNames(); }),
              "Package 3MF invalide : fin de répertoire ZIP64 invalide");
}

TEST(ZIPArchive, TotalAndEntryLimits)
{
    const QByteArray file = ZipWriter::write({{"a", QByteArray(600, 'a'), 8}, {"a", QByteArray(600, 'b'), 8}});
    ThreeMFReadLimits limits;
    // 600 equal bytes deflate to a handful, so a refusal at 599 shows that the uncompressed size
    // is what counts.
    limits.maxModelBytes = 599;
    EXPECT_EQ(failure([&] { ZIPArchive(bytes(file), limits).entryData("a"); }), "Fichier trop volumineux pour un aperçu.");
    // One entry of 600 now fits, which leaves the total as the reason for the refusal: 600 + 600 =
    // 1200 is above 1000, although the first entry is hidden by the second.
    limits.maxModelBytes = 1000;
    limits.maxTotalBytes = 1000; // the two entries of one name add up
    EXPECT_EQ(failure([&] { ZIPArchive(bytes(file), limits).entryData("a"); }), "Fichier trop volumineux pour un aperçu.");
}
