// Crash safety: a child process runs the real engine with a fault point armed through
// OVRANE_BACKUP_FAULTS and dies (SIGKILL) or meets a full disk there; the parent then checks
// what is left on disk.
#include "Backup/BackupActor.h"
#include "Backup/BackupCoordinator.h"
#include "Backup/BackupDestinationStore.h"
#include "Backup/BackupFaultPoints.h"
#include "Backup/BackupStore.h"
#include "Defaults/UserDefaults.h"

#include "BackupFixture.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTest>

namespace {

// The parent sets these two variables and the child test reads them. The directory also acts as
// the switch: without it the child test skips itself.
const char* childDirectory = "OVRANE_BACKUP_CHILD_DIR";
const char* childAction = "OVRANE_BACKUP_CHILD_ACTION";

// Runs the child test in a new process with the fault armed; true when it was killed.
bool runChild(const QString& directory, const QString& action, const QString& faults)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childDirectory), directory);
    environment.insert(QString::fromLatin1(childAction), action);
    // The fault is set only in the child's environment, so the parent's own stores keep working
    // normally while it prepares and checks the files.
    environment.insert(QStringLiteral("OVRANE_BACKUP_FAULTS"), faults);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Starts this same test program again, filtered down to the child test, so the killed process
    // runs the same engine code as the parent.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=BackupChild.Run")});
    EXPECT_TRUE(child.waitForFinished(60000));
    // Qt reports death by a signal as CrashExit. A child whose expectations fail exits normally
    // with a non-zero code and also gives false, so callers that expect no kill must check the
    // result on disk as well.
    return child.exitStatus() == QProcess::CrashExit;
}

void fillCatalogue(BackupFixture& f, int count, const QByteArray& salt)
{
    // The salt and the index give each object its own thumbnail, such as old0 and old1, so that
    // each one needs a blob of its own.
    for (int i = 0; i < count; ++i)
        f.addObject(QStringLiteral("o%1").arg(i), salt + QByteArray::number(i));
    f.save();
}

// Every manifest decodes and every digest it names is a verified blob; no partial manifest.
void expectConsistent(const QString& directory)
{
    auto store = BackupStore::open(directory);
    ASSERT_TRUE(store.hasValue());
    for (const BackupFile& file : store->list()) {
        auto manifest = BackupStore::read(file.path());
        ASSERT_TRUE(manifest.hasValue()) << file.id().toStdString();
        // Reading a blob checks its content against the digest, so an altered file fails here as
        // well as a missing one.
        for (const BlobDigest& digest : manifest->thumbnailDigests())
            EXPECT_TRUE(store->thumbnails().get(digest).hasValue()) << digest.value.toStdString();
    }
}

QStringList temporaryFiles(const QString& directory)
{
    QStringList found;
    // Names starting with a dot count as hidden and are skipped by default, so without the Hidden
    // flag the search would find nothing.
    QDirIterator it(directory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        // The lock file is expected to stay between backups; other dot files are leftovers of an
        // unfinished write.
        if (name.startsWith(QLatin1Char('.')) && name != QLatin1String(".ovrane-backup.lock"))
            found.append(name);
    }
    return found;
}

} // namespace

// The child's side; skipped when not started by a test below.
TEST(BackupChild, Run)
{
    const QString directory = qEnvironmentVariable(childDirectory);
    if (directory.isEmpty())
        GTEST_SKIP() << "runs only as a child process";
    // Reads the faults from the environment the parent prepared, and must come before the engine
    // does any work.
    BackupFaultPoints::reload();
    auto container = BackupFixture::open(directory + QStringLiteral("/catalogue.store"));
    ASSERT_TRUE(container);
    const QString backups = directory + QStringLiteral("/Sauvegardes");
    BackupActor actor(*container);
    QObject receiver;
    bool done = false;
    if (qEnvironmentVariable(childAction) == QLatin1String("restore")) {
        auto store = BackupStore::open(backups);
        // Takes the oldest copy. A restore adds a protective copy of its own, so after a killed
        // attempt the newest one could hold the emptied catalogue instead of the copy to bring
        // back.
        const QString file = store->list().last().path();
        actor.run<bool>(&receiver, [&](BackupActor& a) { return a.restore(file, backups).hasValue(); },
                        [&](bool) { done = true; });
    } else {
        actor.run<bool>(&receiver, [&](BackupActor& a) {
            return a.write(backups, BackupReason::manual, QDateTime::currentDateTimeUtc(), QString()).hasValue();
        }, [&](bool) { done = true; });
    }
    // Not reached when the fault kills the process. The 30 s limit is shorter than the parent's 60
    // s, so a stuck job is reported by the child before the parent gives up on it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
}

TEST(BackupFaults, KilledBackupsLeaveConsistentCopiesAndTheNextOneSucceeds)
{
    for (const char* fault : {"afterBlob=3", "afterBlobs", "manifestWrite", "rotation"}) {
        SCOPED_TRACE(fault);
        // A new fixture for each fault keeps the remains of one kill out of the next case.
        BackupFixture f;
        fillCatalogue(f, 10, "old");
        {
            auto store = BackupStore::open(f.backups());
            // Older copies, so that a rotation has files to delete.
            for (int day = 30; day > 0; --day)
                ASSERT_TRUE(store->write(BackupReason::scheduled, QDateTime::currentDateTimeUtc().addDays(-day), QString(),
                                         f.context()).hasValue());
        }
        // The explicit QList keeps a list alive for the whole loop. Looping directly over value()
        // could leave a reference into a fetch result already destroyed.
        for (Object3D* object : QList<Object3D*>(f.context().fetch<Object3D>().value()))
            object->setThumbnailData(object->thumbnailData().value_or(QByteArray()) + "new");
        f.save();
        // Read from disk rather than taken as 30, since the writes above may already have rotated
        // some copies away.
        const int before = int(BackupStore::open(f.backups())->list().size());

        EXPECT_TRUE(runChild(f.folder.path(), QStringLiteral("write"), QString::fromLatin1(fault)));
        expectConsistent(f.backups());
        auto store = BackupStore::open(f.backups());
        // A kill before the manifest is in place leaves the list as it was. During rotation the
        // new copy is already written and some old ones may be deleted, so no exact count can be
        // expected there.
        if (QLatin1String(fault) != QLatin1String("rotation")) {
            EXPECT_EQ(store->list().size(), before);
        }

        // Dated five seconds ahead so that it does not share its second with a copy the child may
        // have completed.
        ASSERT_TRUE(store->write(BackupReason::manual, QDateTime::currentDateTimeUtc().addSecs(5), QString(), f.context()).hasValue());
        expectConsistent(f.backups());
        EXPECT_EQ(temporaryFiles(f.backups()), QStringList());
        // The orphans of the killed backup are pruned with the next one.
        QSet<BlobDigest> named;
        for (const BackupFile& file : store->list())
            named.unite(BackupStore::read(file.path())->thumbnailDigests());
        // Equality checks both directions: no stored blob without a manifest naming it, and no
        // named blob missing.
        EXPECT_EQ(store->thumbnails().storedDigests(), named);
    }
}

TEST(BackupFaults, KilledRestoreLeavesTheCatalogueAsItWas)
{
    BackupFixture f;
    fillCatalogue(f, 5, "t");
    {
        auto store = BackupStore::open(f.backups());
        ASSERT_TRUE(store->write(BackupReason::manual, QDateTime::currentDateTimeUtc(), QString(), f.context()).hasValue());
    }
    for (Object3D* object : QList<Object3D*>(f.context().fetch<Object3D>().value()))
        f.context().deleteRecord(object);
    f.save();
    // The parent closes the catalogue before the child opens the same file, and reopens it
    // afterwards so that the counts come from disk and not from objects held in memory.
    f.container.reset();
    EXPECT_TRUE(runChild(f.folder.path(), QStringLiteral("restore"), QStringLiteral("restoreSave")));
    f.container = BackupFixture::open(f.folder.path() + QStringLiteral("/catalogue.store"));
    // The objects were deleted before the restore, so zero means that nothing of the interrupted
    // restore was kept.
    EXPECT_EQ(f.context().fetchCount<Object3D>().value(), 0);
    f.container.reset();
    // The same restore without a fault ends normally and brings back all five objects, so the
    // killed attempt did not spoil the backup either.
    EXPECT_FALSE(runChild(f.folder.path(), QStringLiteral("restore"), QString()));
    f.container = BackupFixture::open(f.folder.path() + QStringLiteral("/catalogue.store"));
    EXPECT_EQ(f.context().fetchCount<Object3D>().value(), 5);
}

TEST(BackupFaults, FullDiskWritesNothingRotatesNothingAndRefusesTheProtectiveCopy)
{
    // Two faults in two modes give four cases, each with its own catalogue and destination.
    for (const char* fault : {"manifestCommit:enospc", "blobWrite:enospc"})
    for (const bool automatic : {false, true}) {
        SCOPED_TRACE(std::string(fault) + (automatic ? " automatic" : " protective"));
        BackupFixture f;
        fillCatalogue(f, 3, "a");
        UserDefaults defaults(QStringLiteral("BackupFaultsTest"));
        defaults.clear();
        BackupDestinationStore destination(defaults, f.backups());
        destination.chooseThisComputer();
        {
            auto store = BackupStore::open(f.backups());
            for (int day = 40; day > 0; --day)
                ASSERT_TRUE(store->write(BackupReason::scheduled, QDateTime::currentDateTimeUtc().addDays(-day), QString(),
                                         f.context()).hasValue());
        }
        // Changed thumbnails give new digests, so the copy has blobs to write and the blob fault
        // can be reached.
        for (Object3D* object : QList<Object3D*>(f.context().fetch<Object3D>().value()))
            object->setThumbnailData(QByteArray("changed") + object->searchIdentifier().toUtf8());
        f.save();
        // Both snapshots are taken after all successful writes and before the fault is armed, so
        // any difference later comes from the failed copy.
        const auto before = BackupStore::open(f.backups())->list();
        const auto blobsBefore = BackupStore::open(f.backups())->thumbnails().storedDigests();

        // A full disk is an error the engine returns, not a kill, so the fault is armed in this
        // process. The setup writes above must already be done, as they would fail too.
        qputenv("OVRANE_BACKUP_FAULTS", fault);
        BackupFaultPoints::reload();
        BackupCoordinator coordinator(*f.container, &destination, QString());
        std::optional<bool> allowed;
        // The automatic path reports only that it has finished, so its callback stores false
        // itself. The later check on allowed therefore proves a refusal only for the protective
        // copy.
        if (automatic)
            coordinator.runAutomaticBackupIfDue(QDateTime::currentDateTimeUtc(), [&] { allowed = false; });
        else
            coordinator.makeProtectiveCopy(BackupReason::beforeErase, 0, [&](bool ok) { allowed = ok; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return allowed.has_value(); }, 10000));
        // Disarmed before the checks reopen the store and before the next case writes its forty
        // copies.
        qunsetenv("OVRANE_BACKUP_FAULTS");
        BackupFaultPoints::reload();

        EXPECT_FALSE(allowed.value_or(true));
        // The failure is kept where backups are shown, told as a full disk, in French.
        const QString error = coordinator.lastError().value_or(QString());
        EXPECT_TRUE(error.startsWith(QStringLiteral("La sauvegarde n'a pas pu être écrite : "))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("Le disque est plein."))) << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("volumineux")) || error.contains(QStringLiteral("space"))) << error.toStdString();
        // The list is identical, not just equally long: the failed copy added nothing and no older
        // one was rotated out to make room.
        EXPECT_EQ(BackupStore::open(f.backups())->list(), before);
        // The thumbnails the failed copy wrote went with it.
        EXPECT_EQ(BackupStore::open(f.backups())->thumbnails().storedDigests(), blobsBefore);
        expectConsistent(f.backups());
        EXPECT_EQ(temporaryFiles(f.backups()), QStringList());
    }
}
