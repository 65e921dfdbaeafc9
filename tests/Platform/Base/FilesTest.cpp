/*
 * Runs the file layer on real temporary folders: atomic replacement, read-only mapping, private
 * folders and the French error texts. A writer goes through open, write and commit, and until the
 * commit its bytes stay in a temporary file while the destination keeps its old contents. The
 * tests therefore look at both the destination's bytes and the folder's full listing after each
 * outcome. Failures are provoked through the system itself where possible, with a size limit, a
 * missing folder or changed permissions.
 */
#include "Files/AtomicFileWriter.h"
#include "Files/FileError.h"
#include "Files/MappedFile.h"
#include "Paths/StandardPaths.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Hidden files are listed too, so a leftover temporary file shows up even if its name starts with
// a dot. Subfolders are not listed.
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
    // Comparing the whole listing also proves that no temporary file stays beside the destination.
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
    // Only the soft limit drops. The hard limit stays as it was, since an unprivileged process
    // could not raise it again afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // 3 << 20 is 3,145,728 bytes, far beyond the 4096 allowed, so the write cannot complete. With
    // SIGXFSZ ignored the kernel returns an error; by default the signal would end the test
    // process.
    const auto result = AtomicFileWriter::writeFile(path, QByteArray(3 << 20, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &previous);
    // Limit and handler apply to the whole process. They are put back before the result is
    // asserted, because a failing ASSERT leaves the test at once and later tests would inherit
    // them.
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
        // The inner scope ends without a commit or a cancel, so the destructor alone has to remove
        // the temporary file.
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.open(path));
        ASSERT_TRUE(writer.write("partial"));
        EXPECT_TRUE(QFile::exists(writer.temporaryPath()));
    }
    EXPECT_TRUE(entries(dir.path()).isEmpty());
    // The writer does not create missing parent folders; it reports them as notFound.
    const auto missingFolder = AtomicFileWriter::writeFile(dir.filePath("no/such/folder/x"), "x");
    ASSERT_FALSE(missingFolder);
    EXPECT_EQ(missingFolder.error().kind, FileError::Kind::notFound);
}

// A long file put on the disk part by part: what was synced is in the temporary file, the
// destination changes only at commit, and a cancel between the parts leaves the old file.
TEST(AtomicFileWriter, PartsSyncedBeforeTheCommitStayUnseenUntilIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("backup.json");
    TestSupport::writeFile(path, "old");
    {
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.open(path));
        ASSERT_TRUE(writer.write("first part, "));
        ASSERT_TRUE(writer.syncWritten());
        EXPECT_EQ(TestSupport::readFile(writer.temporaryPath()), "first part, ");
        // After the cancel, the synced bytes must vanish with the temporary file, as unsynced ones
        // do.
        writer.cancel();
    }
    EXPECT_EQ(TestSupport::readFile(path), "old");
    EXPECT_EQ(entries(dir.path()), QStringList{"backup.json"});

    AtomicFileWriter writer;
    ASSERT_TRUE(writer.open(path));
    for (const char* part : {"first part, ", "second part"}) {
        ASSERT_TRUE(writer.write(part));
        ASSERT_TRUE(writer.syncWritten());
    }
    // Both parts are synced by now, yet the destination still holds the old text: syncing does not
    // publish anything, only commit() does.
    EXPECT_EQ(TestSupport::readFile(path), "old");
    ASSERT_TRUE(writer.commit());
    EXPECT_EQ(TestSupport::readFile(path), "first part, second part");
}

TEST(MappedFile, MapsBytesAndEnforcesTheLimit)
{
    QTemporaryDir dir;
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end. Three leading bytes and the five of "solid" make 8.
    TestSupport::writeFile(dir.filePath("a.bin"), QByteArray("\x00\x01\x02solid", 8));
    TestSupport::writeFile(dir.filePath("empty.bin"), QByteArray());

    auto mapped = MappedFile::open(dir.filePath("a.bin"));
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->size(), 8u);
    EXPECT_EQ(mapped->text().substr(3), "solid");

    auto empty = MappedFile::open(dir.filePath("empty.bin"));
    ASSERT_TRUE(empty);
    // An empty file is a case of its own, since mmap refuses a length of zero. It must still open,
    // with size 0.
    EXPECT_EQ(empty->size(), 0u);

    // The limit is in bytes: 7 is one less than the file's 8, so the file is refused.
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

// A private folder is made for this user alone; one that others may enter or write to, that
// belongs to someone else or that is a link is refused, never adopted.
TEST(StandardPaths, PrivateFoldersAreThisUsersAlone)
{
    QTemporaryDir dir;
    const QString made = dir.filePath(QStringLiteral("a/run"));
    // The parent folder "a" does not exist yet either and is created on the way.
    ASSERT_TRUE(StandardPaths::ensurePrivateDirectory(made));
    EXPECT_EQ(QFileInfo(made).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther), 0);

    const QString shared = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ::chmod(QFile::encodeName(shared).constData(), 01777); // a /tmp
    // Mode 01777 lets everyone read, write and enter. The sticky bit only restricts deleting and
    // renaming, so it does not make the folder private.
    EXPECT_FALSE(StandardPaths::ensurePrivateDirectory(shared));

    const QString link = dir.filePath(QStringLiteral("link"));
    // The link leads to the folder accepted above, so being a link is the only ground for the
    // refusal.
    ASSERT_TRUE(QFile::link(made, link));
    EXPECT_FALSE(StandardPaths::ensurePrivateDirectory(link));

    const QString foreign = dir.filePath(QStringLiteral("foreign"));
    ASSERT_TRUE(StandardPaths::ensurePrivateDirectory(foreign));
    // Changing the owner normally takes root. Where chown fails, the folder still belongs to this
    // user and the check is skipped.
    if (::chown(QFile::encodeName(foreign).constData(), ::geteuid() + 1, ::getegid()) == 0) { // needs the right to
        EXPECT_FALSE(StandardPaths::ensurePrivateDirectory(foreign));
    }
    EXPECT_FALSE(StandardPaths::ensurePrivateDirectory(QString()));
}

// A full disk is told as a full disk, and every system reason in French (the C library's own
// texts follow the process's locale: English under the C locale, "fichier trop volumineux"
// for the size limit under French).
TEST(FileError, SystemReasonsAreFrenchAndAFullDiskSaysSo)
{
    // The second row has kind tooLarge but carries ENOSPC, and the full disk must still win.
    // EPROTO has no French text here, so its number is shown instead. The texts name the file
    // without its folder.
    const struct {
        FileError error;
        QString expected;
    } cases[] = {
        {FileError::writeFailure(QStringLiteral("/a/copie.json"), ENOSPC),
         QStringLiteral("Le fichier « copie.json » n'a pas pu être écrit : Le disque est plein.")},
        {{FileError::Kind::tooLarge, QStringLiteral("/a/b.bin"), ENOSPC},
         QStringLiteral("Le fichier « b.bin » n'a pas pu être écrit : Le disque est plein.")},
        {FileError::writeFailure(QStringLiteral("/a/b.bin"), EDQUOT),
         QStringLiteral("Le fichier « b.bin » n'a pas pu être écrit : Le quota d'espace disque est atteint.")},
        {FileError::writeFailure(QStringLiteral("/a/b.bin"), EACCES),
         QStringLiteral("Le fichier « b.bin » ne peut pas être écrit. Permission refusée.")},
        {FileError::writeFailure(QStringLiteral("/a/b.bin"), EROFS),
         QStringLiteral("Le fichier « b.bin » ne peut pas être écrit. Le disque est en lecture seule.")},
        {{FileError::Kind::ioFailure, QStringLiteral("/a/b.bin"), EPROTO},
         QStringLiteral("Erreur d'entrée-sortie sur le fichier « b.bin ». (erreur système %1)").arg(EPROTO)},
    };
    for (const auto& k : cases)
        EXPECT_EQ(k.error.description(), k.expected);
    // The kind follows from the errno alone, so an empty path does not matter.
    EXPECT_EQ(FileError::writeFailure({}, ENOSPC).kind, FileError::Kind::diskFull);
    EXPECT_EQ(FileError::writeFailure({}, EFBIG).kind, FileError::Kind::tooLarge);
}
