// The central-directory check and the package read in memory, on ZIP files the tests write
// byte by byte.
#include "ThreeMF/ThreeMFDecoder.h"
#include "ThreeMF/ThreeMFPackage.h"
#include "ThreeMF/ThreeMFPackageCheck.h"

#include "ThreeMFTestPackages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using Kind = ThreeMFDecoderError::Kind;
using ThreeMFTestPackages::Entry;

namespace {

// Each test works with its own temporary directory, so leftovers are its own.
class ThreeMFPackageReading : public ThreeMFPackageFixture {
protected:
    // Runs the whole decoder on the bytes, from a file in the fixture's directory, and reduces the
    // outcome to its error kind. An empty optional means that decoding succeeded.
    std::optional<Kind> decodeError(const QByteArray& bytes, const ThreeMFLimits& limits = {})
    {
        auto decoded = ThreeMFDecoding::decodeMeshes(write(bytes), limits);
        if (decoded)
            return std::nullopt;
        return decoded.error().kind;
    }
};

QByteArray emptyEndRecord()
{
    // The four-byte signature and 18 zero bytes make the 22-byte minimum: entry counts, directory
    // size, directory offset and comment length are all zero.
    return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
}

} // namespace

TEST(ThreeMFPackageCheckNames, SafeAndUnsafeNames)
{
    // A name is refused when a whole component is "..", not when dots merely occur in it, so
    // "a/..b/c.." passes. Backslashes count as separators, on any platform. The name with a zero
    // byte needs its explicit length; without it the literal would end at "a" and be accepted.
    const std::vector<std::pair<QByteArray, bool>> cases{
        {"3D/3dmodel.model", true},   {"./a/./b", true},       {"a/..b/c..", true},   {"a/.../b", true},
        {"C:/x", true},               {"", false},             {"/etc/passwd", false}, {"\\x", false},
        {"a/../b", false},            {"a\\..\\b", false},     {"..", false},          {"a/..", false},
        {QByteArray("a\0b", 3), false},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(ThreeMFPackageCheck::isSafeEntryName(name), safe) << name.toStdString();
}

TEST_F(ThreeMFPackageReading, DirectoryListingAndItsFailures)
{
    // An empty archive of exactly 22 bytes lists nothing and passes the checks.
    auto empty = ThreeMFPackageCheck::readCentralDirectory(write(emptyEndRecord()), 10);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    // Trailing bytes after the end record are fine when the comment fits in the file.
    const QByteArray two = ThreeMFTestPackages::zip({{"a.txt", "alpha"}, {"b/c.txt", "beta"}});
    auto trailing = ThreeMFPackageCheck::readCentralDirectory(write(two + "trailing"), 10);
    ASSERT_TRUE(trailing);
    ASSERT_EQ(trailing->size(), 2u);
    EXPECT_EQ(trailing->at(1).nameBytes, "b/c.txt");
    // The size is that of the contents once inflated: "beta" has 4 bytes, however it was packed.
    EXPECT_EQ(trailing->at(1).uncompressedSize, 4u);

    struct Failure {
        QByteArray bytes;
        int limit;
        Kind kind;
    };
    // The third case changes the signature of the directory entries in a copy. The fourth
    // overwrites bytes 10 and 11 of the end record, the total count, low byte first, so it
    // announces 3 entries where the directory has 2. The last is a valid archive that merely
    // exceeds the limit, hence its different kind.
    const std::vector<Failure> failures{
        {"PK", 10, Kind::invalidArchive},                                       // shorter than 22 bytes
        {QByteArray(100, 'x'), 10, Kind::invalidArchive},                       // no end record
        {QByteArray(two).replace(QByteArray("PK\x01\x02", 4), QByteArray("PK\x01\x03", 4)), 10, Kind::invalidArchive},
        {two.left(two.size() - 22) + two.right(22).replace(10, 2, QByteArray("\x03\x00", 2)), 10, Kind::invalidArchive}, // count
        {two, 1, Kind::tooManyEntries},                                         // two entries, limit 1
    };
    for (const auto& [bytes, limit, kind] : failures) {
        auto listed = ThreeMFPackageCheck::readCentralDirectory(write(bytes), limit);
        ASSERT_FALSE(listed);
        EXPECT_EQ(listed.error().kind, kind);
    }

    // Total entries 0xFFFF switch to the ZIP64 record, which is missing here.
    QByteArray zip64 = emptyEndRecord();
    // Bytes 8 and 9 count the entries on this disk, bytes 10 and 11 those of the whole archive.
    zip64[10] = zip64[8] = char(0xFF);
    zip64[11] = zip64[9] = char(0xFF);
    auto missing64 = ThreeMFPackageCheck::readCentralDirectory(write(zip64), 10);
    ASSERT_FALSE(missing64);
    EXPECT_EQ(missing64.error().kind, Kind::invalidArchive);

    // A FIFO or a folder in a package's place is refused without blocking.
    const QString fifo = m_dir.filePath(QStringLiteral("fifo.3mf"));
    // Opening a FIFO for reading normally waits for a writer. None exists here, so a plain open
    // would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& odd : {fifo, temporaryPath()}) {
        auto refused = ThreeMFPackageCheck::readCentralDirectory(odd, 10);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, Kind::invalidArchive);
    }

    // A path that does not exist is reported as a failed extraction, unlike a path that exists but
    // is no regular file.
    auto unreadable = ThreeMFPackageCheck::readCentralDirectory(m_dir.filePath(QStringLiteral("none.3mf")), 10);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().kind, Kind::archiveExtractionFailed);
}

TEST_F(ThreeMFPackageReading, Zip64EndRecordIsRead)
{
    const QByteArray classic = ThreeMFTestPackages::zip({{"a.txt", "alpha"}});
    // Drops the classic end record, which is 22 bytes because the archive has no comment, and
    // keeps the entries and the directory to put new end records behind them.
    const QByteArray body = classic.left(classic.size() - 22);
    const QByteArray directory = body.mid(body.indexOf(QByteArray("PK\x01\x02", 4)));
    const qsizetype directoryOffset = body.size() - directory.size();
    QByteArray out = body;
    // ZIP numbers are stored low byte first: put(45, 2) appends 45 and then 0.
    const auto put = [&out](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(char((v >> (8 * i)) & 255));
    };
    // Taken before the record is written, because the locator must give the offset at which that
    // record starts.
    const qsizetype zip64Offset = out.size();
    // The 44 is the length of what follows that field: 2 + 2 + 4 + 4 bytes here and four 8-byte
    // fields on the next line.
    put(0x06064B50, 4); put(44, 8); put(45, 2); put(45, 2); put(0, 4); put(0, 4);
    put(1, 8); put(1, 8); put(std::uint64_t(directory.size()), 8); put(std::uint64_t(directoryOffset), 8);
    // The locator points back to the ZIP64 record. The classic end record then follows with its
    // counts, size and offset at their maximum, which sends the reader to the 64-bit values.
    put(0x07064B50, 4); put(0, 4); put(std::uint64_t(zip64Offset), 8); put(1, 4);
    put(0x06054B50, 4); put(0, 2); put(0, 2); put(0xFFFF, 2); put(0xFFFF, 2); put(0xFFFFFFFF, 4); put(0xFFFFFFFF, 4); put(0, 2);
    auto listed = ThreeMFPackageCheck::readCentralDirectory(write(out), 10);
    ASSERT_TRUE(listed) << int(listed.error().kind);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().nameBytes, "a.txt");
}

TEST_F(ThreeMFPackageReading, EntryTypesAndListingChecks)
{
    struct Case {
        Entry entry;
        std::optional<Kind> error;
    };
    // The last two numbers are the host system and the Unix mode. 0120777 is a symbolic link and
    // 0010644 a FIFO, but the mode counts only for Unix-like hosts such as 3 and 19; under host 0
    // the same bits are ignored.
    const std::vector<Case> cases{
        {{"link", "target", false, {}, 3, 0120777}, Kind::unsafeEntry},
        {{"fifo", "", false, {}, 3, 0010644}, Kind::unsafeEntry},
        {{"link", "target", false, {}, 19, 0120777}, Kind::unsafeEntry}, // OS X host
        {{"dos", "x", false, {}, 0, 0120777}, std::nullopt},             // DOS host: no flag
        {{"../evil", "x"}, Kind::unsafeEntry},
        {{"/abs", "x"}, Kind::unsafeEntry},
        {{QByteArray("a\0b", 3), "x"}, Kind::unsafeEntry},
        {{"big", "x", true, 2000}, Kind::archiveTooLarge}, // declared over the 1000-byte limit
    };
    for (const Case& c : cases) {
        auto listed = ThreeMFPackageCheck::readCentralDirectory(write(ThreeMFTestPackages::zip({c.entry})), 10);
        // Listing succeeds for every case, since names, types and sizes are judged by
        // validateEntries afterwards.
        ASSERT_TRUE(listed);
        auto valid = ThreeMFPackageCheck::validateEntries(*listed, 1000, 10);
        EXPECT_EQ(valid ? std::nullopt : std::optional(valid.error().kind), c.error) << c.entry.name.toStdString();
    }
}

TEST_F(ThreeMFPackageReading, ReadsFilesInMemoryUnderTheirNormalisedPaths)
{
    // The folder entry yields no file, and "./x/./y.txt" loses its "." components. The other files
    // keep the order of the archive.
    const QByteArray bytes = ThreeMFTestPackages::zip({{"3D/3dmodel.model", "<model/>"}, {"Metadata/", "", false, {}, 3, 040755},
                                                       {"Metadata/a.config", "k = v"}, {"./x/./y.txt", "y", false},
                                                       {".hidden/b.model", "<model/>"}});
    auto package = ThreeMFPackage::open(write(bytes), {});
    ASSERT_TRUE(package) << package.error().description().toStdString();
    QStringList paths;
    for (const ThreeMFPackage::File& file : package->files())
        paths.append(file.path);
    EXPECT_EQ(paths, (QStringList{"3D/3dmodel.model", "Metadata/a.config", "x/y.txt", ".hidden/b.model"}));
    EXPECT_TRUE(package->files().back().isHidden);
    auto main = package->mainModelPart();
    ASSERT_TRUE(main);
    EXPECT_EQ(package->read(**main, 100).value(), "<model/>");
    // Part names match whatever their case: "3d" finds the entry stored under "3D", and the same
    // File is returned.
    EXPECT_EQ(package->modelPart(QStringLiteral("3d/3dmodel.model")), *main);
    EXPECT_EQ(package->modelPart(QStringLiteral(".hidden/b.model")), nullptr); // hidden parts are no parts
}

TEST_F(ThreeMFPackageReading, RefusalsWhileReading)
{
    ThreeMFLimits small;
    small.maxUncompressedBytes = 64 * 1024;
    small.maxEntryCount = 3;
    const QByteArray bomb(4 * 1024 * 1024, 'A');
    QByteArray damaged = ThreeMFTestPackages::zip({{"3D/3dmodel.model", "<model/>", false}});
    // The replacement has the same length and the entry is stored uncompressed, so sizes and
    // offsets stay right and the checksum alone is wrong.
    damaged.replace("<model/>", "<modeX/>"); // the CRC no longer matches
    // Flag 0x0801 sets bit 0, which marks an encrypted entry, and 12 is a compression method other
    // than stored or deflate. Both entries have acceptable names and sizes, so they get past the
    // directory checks and fail as extraction errors.
    const std::vector<std::pair<QByteArray, Kind>> cases{
        // Declared small, inflating to 4 MiB: stopped by the bytes actually inflated.
        {ThreeMFTestPackages::zip({{"3D/3dmodel.model", bomb, true, 100}}), Kind::archiveTooLarge},
        // Honest but over the limit: refused from the directory before anything is read.
        {ThreeMFTestPackages::zip({{"big.bin", bomb}}), Kind::archiveTooLarge},
        {ThreeMFTestPackages::zip({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}), Kind::tooManyEntries},
        {ThreeMFTestPackages::zip({{"secret", "x", false, {}, 3, 0100644, 0x0801}}), Kind::archiveExtractionFailed},
        {ThreeMFTestPackages::zip({{"odd", "x", false, {}, 3, 0100644, 0x0800, 12}}), Kind::archiveExtractionFailed},
        {damaged, Kind::archiveExtractionFailed},
        {ThreeMFTestPackages::zip({{"../up", "1"}}), Kind::unsafeEntry},
    };
    for (const auto& [bytes, kind] : cases)
        EXPECT_EQ(decodeError(bytes, small), kind);
}

TEST_F(ThreeMFPackageReading, CancelledBeforeAnyEntryIsRead)
{
    CancellationSource token;
    token.cancel();
    auto package = ThreeMFPackage::open(write(ThreeMFTestPackages::zip({{"a", "1"}})), {}, token);
    ASSERT_FALSE(package);
    EXPECT_TRUE(package.error().isCancellation());
}

TEST_F(ThreeMFPackageReading, ReadsOneEntryInMemoryUnderItsLimit)
{
    // The second entry declares 10 bytes but inflates to 50000. Opening still succeeds, so the
    // false size comes to light when the entry is read.
    auto package = ThreeMFPackage::open(write(ThreeMFTestPackages::zip({{"a", "alpha"}, {"lie", QByteArray(50000, 'x'), true, 10}})), {});
    ASSERT_TRUE(package);
    EXPECT_EQ(package->read(package->files()[0], 100).value(), "alpha");
    // The caller's limit of 1000 applies to the bytes really inflated. Exceeding it gives
    // modelTooLarge, whereas the archive-wide limit gives archiveTooLarge.
    auto lie = package->read(package->files()[1], 1000);
    ASSERT_FALSE(lie);
    EXPECT_EQ(lie.error().kind, Kind::modelTooLarge);
}
