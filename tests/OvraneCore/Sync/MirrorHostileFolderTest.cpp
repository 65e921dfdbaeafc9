// The cloud folder is shared ground: links, FIFOs, devices and huge files planted where the
// mirror's files belong are never followed, never block and are never read whole; nothing
// outside the folder is ever read, written or deleted.
#include "MirrorTestSupport.h"

#include "Sync/MirrorFolder.h"
#include "Sync/SyncNames.h"
#include "Sync/SyncSegment.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString catalogue(const QTemporaryDir& cloud) { return cloud.filePath(QStringLiteral("Ovrane/catalogue")); }

// Replaces an item of the folder by a link to `target`.
void linkInstead(const QString& path, const QString& target)
{
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(QFile::link(target, path)) << path.toStdString();
}

QStringList everythingIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    return names;
}

// An object with a thumbnail, so its catalogue has a file in `thumbnails/`.
void addBoat(Computer& computer)
{
    Object3D* boat = computer.addObject(QStringLiteral("Bateau"));
    boat->setThumbnailData(QByteArray("png bytes of a boat"));
    computer.save();
}

} // namespace

TEST(MirrorHostileFolder, LinksInTheCloudFolderAreNeverFollowedOutOfIt)
{
    struct Case {
        const char* name;
        // Plants the link once A has written its catalogue, B not yet joined.
        std::function<void(const QTemporaryDir& cloud, Computer& a, const QString& outside)> plant;
        // What the computers do then.
        std::function<void(Computer& a, Computer& b)> act;
    };
    // B joins and meets the link in A's place: nothing of A's arrives, and B says why.
    static const auto bRefusesAStranger = [](Computer&, Computer& b) {
        b.setUp();
        const MirrorEngine::ImportOutcome outcome = b.pull();
        ASSERT_TRUE(outcome.fault);
        EXPECT_EQ(outcome.fault->kind, SyncError::Kind::foreignItem);
        EXPECT_TRUE(b.objectNames().isEmpty());
    };
    const Case cases[] = {
        {"this computer's journal linked to a home folder",
         [](const QTemporaryDir& cloud, Computer& a, const QString& outside) {
             linkInstead(catalogue(cloud) + QStringLiteral("/journal/") + a.engine->device(), outside);
         },
         [](Computer& a, Computer&) {
             // Starting again clears the journal's leftovers, then writes on.
             a.restartEngine();
             const auto started = a.engine->setUp();
             ASSERT_FALSE(started.hasValue());
             EXPECT_EQ(started.error().kind, SyncError::Kind::foreignItem);
             a.addObject(QStringLiteral("Encore"));
             a.save();
             EXPECT_FALSE(a.engine->flush().hasValue());
         }},
        {"the thumbnails folder linked out",
         [](const QTemporaryDir& cloud, Computer&, const QString& outside) {
             linkInstead(catalogue(cloud) + QStringLiteral("/thumbnails"), outside);
         },
         [](Computer& a, Computer&) {
             a.object(QStringLiteral("Bateau"))->setThumbnailData(QByteArray("another picture"));
             a.save();
             const auto flushed = a.engine->flush();
             ASSERT_FALSE(flushed.hasValue());
             EXPECT_EQ(flushed.error().kind, SyncError::Kind::foreignItem);
         }},
        {"another computer's journal linked to a folder holding a segment",
         [](const QTemporaryDir& cloud, Computer& a, const QString& outside) {
             // A segment of A's, well formed, but outside the folder.
             const QString journal = catalogue(cloud) + QStringLiteral("/journal/") + a.engine->device();
             for (const QString& name : QDir(journal).entryList(QDir::Files))
                 QFile::copy(journal + QLatin1Char('/') + name, outside + QLatin1Char('/') + name);
             linkInstead(journal, outside);
         },
         bRefusesAStranger},
        {"a segment and a description linked to files outside",
         [](const QTemporaryDir& cloud, Computer& a, const QString& outside) {
             const QString journal = catalogue(cloud) + QStringLiteral("/journal/") + a.engine->device();
             const QString segment = journal + QLatin1Char('/') + QDir(journal).entryList(QDir::Files).first();
             QFile::copy(segment, outside + QStringLiteral("/segment"));
             linkInstead(segment, outside + QStringLiteral("/segment"));
             const QString description = catalogue(cloud) + QStringLiteral("/devices/") + SyncNames::deviceFileName(a.engine->device());
             QFile::copy(description, outside + QStringLiteral("/description"));
             linkInstead(description, outside + QStringLiteral("/description"));
         },
         [](Computer& a, Computer& b) {
             bRefusesAStranger(a, b);
             b.engine->prune(); // reads the other computers' descriptions
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir cloud;
        QTemporaryDir home; // the user's own files, outside the cloud folder
        for (const char* name : {".bashrc", ".profile", ".gitconfig", "notes.txt"})
            TestSupport::writeFile(home.filePath(QString::fromLatin1(name)), "mine");
        Computer a(cloud.path(), QStringLiteral("machine-a"));
        Computer b(cloud.path(), QStringLiteral("machine-b"));
        addBoat(a);
        a.setUp();
        c.plant(cloud, a, home.path());
        const QStringList before = everythingIn(home.path());
        QHash<QString, QByteArray> contents;
        for (const QString& name : before)
            contents.insert(name, TestSupport::readFile(home.filePath(name)));
        c.act(a, b);
        EXPECT_EQ(everythingIn(home.path()), before);
        for (const QString& name : before)
            EXPECT_EQ(TestSupport::readFile(home.filePath(name)), contents.value(name)) << name.toStdString();
        // The link is a stranger's item, and said so.
        EXPECT_GE(b.engine->survey().unknownFiles + a.engine->survey().unknownFiles, 1);
    }
}

TEST(MirrorHostileFolder, AFifoInAFilesPlaceNeverBlocksTheMirror)
{
    struct Case {
        const char* name;
        QString (*fifo)(const QTemporaryDir& cloud, Computer& a); // where the FIFO goes
        bool bJoins;                                                 // the FIFO is met by B's set-up
    };
    const Case cases[] = {
        {"format.json", [](const QTemporaryDir& cloud, Computer&) { return catalogue(cloud) + QStringLiteral("/format.json"); }, true},
        {"a thumbnail", [](const QTemporaryDir& cloud, Computer&) {
             return catalogue(cloud) + QStringLiteral("/thumbnails/")
                 + QDir(catalogue(cloud) + QStringLiteral("/thumbnails")).entryList(QDir::Files).first();
         },
         true},
        {"a segment", [](const QTemporaryDir& cloud, Computer& a) {
             const QString journal = catalogue(cloud) + QStringLiteral("/journal/") + a.engine->device();
             return journal + QLatin1Char('/') + QDir(journal).entryList(QDir::Files).first();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir cloud;
        Computer a(cloud.path(), QStringLiteral("machine-a"));
        Computer b(cloud.path(), QStringLiteral("machine-b"));
        addBoat(a);
        a.setUp();
        const QString fifo = c.fifo(cloud, a);
        QFile::remove(fifo);
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
        // On the engine's own thread, as in the application; a blocked read is released by a
        // writer opening the FIFO, so a failure ends instead of hanging.
        auto run = std::async(std::launch::async, [&] { return b.engine->setUp(); });
        const bool returned = run.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        if (!returned) {
            const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
            ::close(writer);
        }
        const auto done = run.get();
        EXPECT_TRUE(returned) << "the mirror waited on a FIFO";
        if (c.name == std::string("format.json")) {
            ASSERT_FALSE(done.hasValue());
            EXPECT_EQ(done.error().kind, SyncError::Kind::foreignItem);
        }
        QCoreApplication::processEvents();
    }
}

TEST(MirrorHostileFolder, HugeOrEndlessFilesAreRefusedBeforeTheyAreRead)
{
    // A thumbnail named by an entry that is a sparse 20 GB file, or a link to /dev/zero:
    // refused at every launch without a byte read; the object arrives without its picture.
    for (const bool sparse : {true, false}) {
        SCOPED_TRACE(sparse ? "sparse file" : "link to /dev/zero");
        QTemporaryDir cloud;
        Computer a(cloud.path(), QStringLiteral("machine-a"));
        Computer b(cloud.path(), QStringLiteral("machine-b"));
        addBoat(a);
        a.setUp();
        const QString thumbnails = catalogue(cloud) + QStringLiteral("/thumbnails/");
        const QString thumbnail = thumbnails + QDir(thumbnails).entryList(QDir::Files).first();
        QFile::remove(thumbnail);
        if (sparse) {
            QFile file(thumbnail);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.resize(qint64(20) << 30));
        } else {
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), thumbnail));
        }
        for (int launch = 0; launch < 2; ++launch) {
            b.restartEngine();
            b.setUp();
            EXPECT_FALSE(b.pull().fault);
        }
        ASSERT_NE(b.object(QStringLiteral("Bateau")), nullptr);
        EXPECT_TRUE(b.object(QStringLiteral("Bateau"))->thumbnailData().value_or(QByteArray()).isEmpty());
        EXPECT_EQ(b.engine->survey().pendingThumbnails, 1);
    }

    // A snapshot of 1 GB is refused before half of it is in memory; a file of the right size
    // is read whole.
    QTemporaryDir cloud;
    const QString snapshots = catalogue(cloud) + QStringLiteral("/snapshots");
    QDir().mkpath(snapshots);
    const QString name = SyncNames::snapshotName(SyncNames::newDeviceIdentifier(), 1);
    {
        QFile file(snapshots + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(1) << 30));
    }
    rusage before {};
    getrusage(RUSAGE_SELF, &before);
    const MirrorFolder folder(cloud.path());
    const auto read = folder.read(MirrorFolder::snapshotOf(name), SyncSegment::maximumSize);
    rusage after {};
    getrusage(RUSAGE_SELF, &after);
    ASSERT_FALSE(read.hasValue());
    EXPECT_EQ(read.error(), MirrorFolder::ReadFault::tooLarge);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024); // KiB
    TestSupport::writeFile(catalogue(cloud) + QStringLiteral("/format.json"), "{}");
    const auto small = folder.read(QStringLiteral("format.json"), 2);
    ASSERT_TRUE(small.hasValue());
    EXPECT_EQ(*small, QByteArray("{}"));
    const auto over = folder.read(QStringLiteral("format.json"), 1);
    ASSERT_FALSE(over.hasValue());
    EXPECT_EQ(over.error(), MirrorFolder::ReadFault::tooLarge);
}
