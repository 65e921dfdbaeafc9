#include "Files/AtomicFileWriter.h"
#include "Files/MappedFile.h"

#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

namespace {

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(AtomicFileWriter, ReplacesTheFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("catalogue.json");
    TestSupport::writeFile(path, "old");
    ASSERT_TRUE(AtomicFileWriter::writeFile(path, "new contents"));
    EXPECT_EQ(TestSupport::readFile(path), "new contents");
    EXPECT_EQ(entries(dir.path()), QStringList{"catalogue.json"});
}

TEST(AtomicFileWriter, AFailedWriteLeavesTheOldFileIntact)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("backup.json");
    TestSupport::writeFile(path, "old backup");

    // A file size limit makes the kernel refuse the write itself (EFBIG), the way a full disk would.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto result = AtomicFileWriter::writeFile(path, QByteArray(3 << 20, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, FileError::Kind::ioFailure);
    EXPECT_FALSE(result.error().description().isEmpty());
    EXPECT_EQ(TestSupport::readFile(path), "old backup");
    EXPECT_EQ(entries(dir.path()), QStringList{"backup.json"}) << "the temporary file is removed";
}

TEST(AtomicFileWriter, CancelOrDestructionLeavesNoTrace)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("model.stl");
    {
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.open(path));
        ASSERT_TRUE(writer.write("partial"));
        EXPECT_TRUE(QFile::exists(writer.temporaryPath()));
    }
    EXPECT_TRUE(entries(dir.path()).isEmpty());
    const auto missingFolder = AtomicFileWriter::writeFile(dir.filePath("no/such/folder/x"), "x");
    ASSERT_FALSE(missingFolder);
    EXPECT_EQ(missingFolder.error().kind, FileError::Kind::notFound);
}

TEST(MappedFile, MapsBytesAndEnforcesTheLimit)
{
    QTemporaryDir dir;
    TestSupport::writeFile(dir.filePath("a.bin"), QByteArray("\x00\x01\x02solid", 8));
    TestSupport::writeFile(dir.filePath("empty.bin"), QByteArray());

    auto mapped = MappedFile::open(dir.filePath("a.bin"));
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->size(), 8u);
    EXPECT_EQ(mapped->text().substr(3), "solid");

    auto empty = MappedFile::open(dir.filePath("empty.bin"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 0u);

    auto tooLarge = MappedFile::open(dir.filePath("a.bin"), 7);
    ASSERT_FALSE(tooLarge);
    EXPECT_EQ(tooLarge.error().kind, FileError::Kind::tooLarge);
    auto missing = MappedFile::open(dir.filePath("none.bin"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, FileError::Kind::notFound);
    auto folder = MappedFile::open(dir.path());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().kind, FileError::Kind::notReadable);
}
