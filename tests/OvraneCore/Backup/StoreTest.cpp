/*
 * Checks the backup folder on real files: writing a copy, reading and listing it, removing it,
 * rotating old copies and pruning thumbnails. A copy is a JSON manifest that names its thumbnails
 * by digest, while the bytes lie once per digest in the thumbnails folder, shared by the
 * manifests. A blob may therefore go only when no remaining manifest refers to it, and most tests
 * come back to that rule. Objects must be saved in the fixture's context before a copy is written.
 * Two tests add a second thread, one pruning during writes and one stopped in the middle of a
 * copy.
 */
#include "Backup/BackupActor.h"
#include "Backup/BackupDirectoryLock.h"
#include "Backup/BackupStore.h"

#include "BackupFixture.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

TEST(BackupStore, WritesOrderedSnapshotWithSharedThumbnails)
{
    BackupFixture f;
    // The identifiers tell the orders apart: comparing plain characters would give OBJ9, obj10,
    // obj2, whereas the manifest ignores case and compares numbers by value, giving obj2, OBJ9,
    // obj10.
    f.addObject(QStringLiteral("obj10"), QByteArray("same"));
    f.addObject(QStringLiteral("OBJ9"), QByteArray("same"));
    // An empty thumbnail is still a thumbnail with its own digest. The manifest therefore counts
    // three, and the folder holds two blobs: "same" once and the empty one.
    Object3D* third = f.addObject(QStringLiteral("obj2"), QByteArray());
    auto* library = new Library(QStringLiteral("L"), QStringLiteral("star"));
    f.context().insert(library);
    library->setObjects({third});
    auto* project = new PrintProject(QStringLiteral("P"), QString());
    f.context().insert(project);
    // Has no object, so the manifest leaves it out and the project keeps only the item with
    // quantity 2.
    auto* gone = new PrintProjectItem(1, 0);
    auto* kept = new PrintProjectItem(2, 0);
    f.context().insert(gone);
    f.context().insert(kept);
    gone->setProject(project);
    kept->setProject(project);
    kept->setObject3D(third);
    f.save();

    auto store = BackupStore::open(f.backups());
    ASSERT_TRUE(store.hasValue());
    // The 750 ms survive in createdAt but not in the file name, which stops at the second.
    const QDateTime date(QDate(2025, 3, 14), QTime(8, 30, 5, 750), Qt::UTC);
    auto written = store->write(BackupReason::manual, date, QStringLiteral("1.0"), f.context());
    ASSERT_TRUE(written.hasValue()) << written.error().description().toStdString();
    EXPECT_EQ(written->createdAt, date);
    EXPECT_EQ(written->id(), QStringLiteral("ovrane-20250314-083005-manual.json"));

    auto manifest = BackupStore::read(written->path());
    ASSERT_TRUE(manifest.hasValue());
    QStringList order;
    for (const auto& r : manifest->objects)
        order.append(r.searchIdentifier);
    EXPECT_EQ(order, (QStringList{QStringLiteral("obj2"), QStringLiteral("OBJ9"), QStringLiteral("obj10")}));
    EXPECT_EQ(manifest->counts.thumbnails, 3);
    EXPECT_EQ(store->thumbnails().storedDigests().size(), 2);
    EXPECT_EQ(manifest->objects[0].thumbnail, BlobDigest::of(QByteArray()));
    ASSERT_EQ(manifest->projects.size(), 1);
    ASSERT_EQ(manifest->projects[0].items.size(), 1);
    EXPECT_EQ(manifest->projects[0].items[0].quantity, 2);
    EXPECT_EQ(manifest->libraries[0].objectIdentifiers, QStringList{QStringLiteral("obj2")});
    // The image bytes must not leak into the JSON, which carries digests only.
    EXPECT_FALSE(TestSupport::readFile(written->path()).contains("same"));
}

TEST(BackupStore, SameSecondCopiesBothStayAndRotationKeepsForeignItems)
{
    BackupFixture f;
    f.addObject(QStringLiteral("a"));
    f.save();
    auto store = BackupStore::open(f.backups());
    ASSERT_TRUE(store.hasValue());
    TestSupport::writeFile(f.backups() + QStringLiteral("/notes.json"), "{}");
    TestSupport::writeFile(f.backups() + QStringLiteral("/.hidden"), "x");
    const QDateTime date = BackupFixture::utc(2025, 3, 14);
    auto first = store->write(BackupReason::beforeErase, date, QString(), f.context());
    // 300 ms later gives the same file name. The second copy is moved on by one second, to date +
    // 1.3 s, and does not overwrite the first.
    auto second = store->write(BackupReason::beforeErase, date.addMSecs(300), QString(), f.context());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id(), second->id());
    EXPECT_EQ(second->createdAt, date.addMSecs(300).addSecs(1));
    // The foreign notes.json and .hidden are not listed as copies, nor are they removed.
    EXPECT_EQ(store->list().size(), 2);
    EXPECT_TRUE(QFileInfo::exists(f.backups() + QStringLiteral("/notes.json")));
    EXPECT_TRUE(QFileInfo::exists(f.backups() + QStringLiteral("/.hidden")));
}

TEST(BackupStore, UnreadableManifestStopsPruningAndDeletingTheLastRemovesEveryBlob)
{
    BackupFixture f;
    f.addObject(QStringLiteral("a"), QByteArray("A"));
    f.save();
    auto store = BackupStore::open(f.backups());
    ASSERT_TRUE(store.hasValue());
    auto written = store->write(BackupReason::manual, BackupFixture::utc(2025, 3, 14), QString(), f.context());
    ASSERT_TRUE(written.hasValue());
    // A proper backup name around a format version this code cannot read. The file is listed,
    // since the name is enough for that, but the digests it needs are unknown.
    const QString future = f.backups() + QStringLiteral("/ovrane-20250101-000000-manual.json");
    TestSupport::writeFile(future, QStringLiteral(R"({"format":"%1","formatVersion":2})").arg(BackupManifest::currentFormat).toUtf8());
    ASSERT_TRUE(store->remove(*written).hasValue());
    EXPECT_EQ(store->thumbnails().storedDigests().size(), 1); // the unreadable manifest holds every blob
    EXPECT_EQ(store->list().size(), 1);
    // With the last manifest gone nothing holds a blob any more, and the thumbnails folder ends up
    // with no entries at all, subfolders included.
    ASSERT_TRUE(store->remove(store->list().first()).hasValue());
    EXPECT_TRUE(store->thumbnails().storedDigests().isEmpty());
    EXPECT_TRUE(QDir(f.backups() + QStringLiteral("/thumbnails")).isEmpty());
}

TEST(BackupStore, DailyCheckBoundaries)
{
    BackupFixture f;
    auto store = BackupStore::open(f.backups());
    ASSERT_TRUE(store.hasValue());
    const QDateTime t = BackupFixture::utc(2025, 3, 14);
    EXPECT_TRUE(store->isBackupDue(t));
    // The content is only "{}", so the daily check must rely on the date in the file name. A copy
    // made for another reason, here before an import, counts too.
    TestSupport::writeFile(f.backups() + QLatin1Char('/') + BackupFile::fileName(t, BackupReason::beforeImport), "{}");
    // One second short of 24 hours is not due; exactly 86400 s is.
    EXPECT_FALSE(store->isBackupDue(t.addSecs(86399)));
    EXPECT_TRUE(store->isBackupDue(t.addSecs(86400)));
    // A copy dated in the future (clock set back) does not stop the daily copy.
    EXPECT_TRUE(store->isBackupDue(t.addDays(-3)));
}

TEST(BackupStore, PruningRacingWritesLosesNoDigest)
{
    BackupFixture f;
    // Twenty different images, so each copy refers to twenty blobs that the pruner could take away
    // while the manifest is being written.
    for (int i = 0; i < 20; ++i)
        f.addObject(QString::number(i), QByteArray::number(i));
    f.save();
    {
        auto store = BackupStore::open(f.backups());
        ASSERT_TRUE(store.hasValue());
    }
    std::atomic<bool> stop{false};
    // The pruner opens its own store, so the two threads share nothing but the folder and the stop
    // flag. It removes a copy only when more than three are listed, which leaves manifests to
    // check at the end.
    std::thread pruner([&] {
        auto store = BackupStore::open(f.backups());
        while (!stop) {
            const auto files = store->list();
            if (files.size() > 3)
                (void)store->remove(files.last());
            store->pruneThumbnails();
        }
    });
    auto context = f.container->makeContext();
    ASSERT_TRUE(context.hasValue());
    auto store = BackupStore::open(f.backups());
    const QDateTime start = BackupFixture::utc(2025, 3, 14);
    for (int i = 0; i < 15; ++i)
        ASSERT_TRUE(store->write(BackupReason::beforeImport, start.addSecs(i * 10), QString(), **context).hasValue());
    stop = true;
    pruner.join();
    // Runs after the join, when the folder no longer changes: each digest named by a surviving
    // manifest must still have its blob.
    for (const BackupFile& file : store->list()) {
        auto manifest = BackupStore::read(file.path());
        ASSERT_TRUE(manifest.hasValue());
        for (const BlobDigest& digest : manifest->thumbnailDigests())
            EXPECT_TRUE(store->thumbnails().get(digest).hasValue());
    }
}

TEST(BackupStore, ThumbnailsAreReadOnlyWhenNewChangedMissingOrWithoutDigest)
{
    BackupFixture f;
    Object3D* object = f.addObject(QStringLiteral("a"), QByteArray("one"));
    f.save();
    const QString storePath = f.folder.path() + QStringLiteral("/catalogue.store");
    auto store = BackupStore::open(f.backups());
    ASSERT_TRUE(store.hasValue());
    QDateTime date(QDate(2025, 3, 14), QTime(8, 0), Qt::UTC);
    // Moves the date on by a minute so that each copy gets its own name, then reads the manifest
    // back from disk and returns the digest recorded for the first object.
    const auto copy = [&] {
        date = date.addSecs(60);
        auto written = store->write(BackupReason::manual, date, QString(), f.context());
        EXPECT_TRUE(written.hasValue());
        return BackupStore::read(written->path()).value().objects.value(0).thumbnail;
    };
    ASSERT_EQ(copy(), BlobDigest::of("one"));

    // The bytes change behind the store's back but its digest does not: the copy trusts the
    // digest and reads nothing.
    TestSupport::runSql(storePath, "UPDATE \"Object3D_thumbnailData\" SET value = X'00'");
    EXPECT_EQ(copy(), BlobDigest::of("one"));

    // A blob gone from the folder is read and stored again.
    ASSERT_TRUE(QFile::remove(store->thumbnails().path(BlobDigest::of("one"))));
    // The expected digest is that of the zero byte planted above, not of "one", which proves that
    // the bytes were read again from the store.
    EXPECT_EQ(copy(), BlobDigest::of(QByteArray(1, '\0')));

    // A changed thumbnail is written with its digest and copied.
    object->setThumbnailData(QByteArray("two"));
    f.save();
    EXPECT_EQ(copy(), BlobDigest::of("two"));
    EXPECT_TRUE(store->thumbnails().contains(BlobDigest::of("two")));

    // A thumbnail stored without a digest is read once, and its digest kept for the next copies.
    TestSupport::runSql(storePath, "UPDATE \"Object3D_thumbnailData\" SET digest = NULL");
    EXPECT_EQ(copy(), BlobDigest::of("two"));
    QByteArray kept;
    // Looks at the digest column itself, so the check sees what the copy saved and not a digest
    // computed afresh. The view owns no bytes, hence toByteArray().
    ASSERT_TRUE(f.context().forEachExternalDigest(QStringLiteral("Object3D"), QStringLiteral("thumbnailData"),
                                                  [&](qint64, QByteArrayView d) { kept = d.toByteArray(); }));
    EXPECT_EQ(BlobDigest::fromBytes(std::span<const std::uint8_t, 32>(reinterpret_cast<const std::uint8_t*>(kept.constData()), 32)),
              BlobDigest::of("two"));
}

// Stopping the backup thread (as the application ends) cancels the copy it is writing: the
// copy stops between its steps and leaves neither a manifest nor its thumbnails.
TEST(BackupStore, AStoppedCopyLeavesNothingBehind)
{
    BackupFixture f;
    for (int i = 0; i < 50; ++i)
        f.addObject(QString::number(i), QByteArray("image ") + QByteArray::number(i));
    f.save();
    BackupActor actor(*f.container);
    // Makes the stop arrive while the job is running and not while it is still queued.
    std::atomic<bool> entered{false};
    std::optional<Result<BackupFile, BackupError>> written;
    QObject receiver;
    actor.run<bool>(&receiver, [&](BackupActor& a) {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the stop arrives meanwhile
        written = a.write(f.backups(), BackupReason::manual, BackupFixture::utc(2025, 3, 14), QString());
        return true;
    }, {});
    while (!entered)
        std::this_thread::yield();
    actor.stop();
    // The backup thread sets this value and it is read here without a lock, so stop() has to
    // return only after the job has ended. The optional tells a job that never ran from one that
    // ran and failed.
    ASSERT_TRUE(written.has_value());
    EXPECT_FALSE(written->hasValue());
    EXPECT_TRUE(QDir(f.backups()).entryList({QStringLiteral("*.json")}, QDir::Files).isEmpty());
    EXPECT_FALSE(QDirIterator(f.backups() + QStringLiteral("/thumbnails"), QDir::Files, QDirIterator::Subdirectories).hasNext());
    actor.stop(); // a second stop, and the destructor's, change nothing
}

// A rotation cancelled (the application quitting right after a copy was written) removes no
// copy and no thumbnail; the next one removes what the policy lets go and prunes its blobs.
TEST(BackupStore, ACancelledRotationRemovesNothingAndTheNextOneCatchesUp)
{
    BackupFixture f;
    Object3D* object = f.addObject(QStringLiteral("a"), QByteArray("A"));
    f.save();
    auto store = BackupStore::open(f.backups());
    ASSERT_TRUE(store.hasValue());
    // A fixed zone keeps the limits of days and weeks the same on any machine.
    const QTimeZone utc = QTimeZone::utc();
    auto withA = store->write(BackupReason::manual, BackupFixture::utc(2024, 1, 1), QString(), f.context(), {}, utc);
    object->setThumbnailData(QByteArray("B"));
    f.save();
    auto withB = store->write(BackupReason::manual, BackupFixture::utc(2024, 1, 8), QString(), f.context(), {}, utc);
    ASSERT_TRUE(withA && withB);
    // Copies of the same manifests under other days: seven days of B, one more B in the first
    // week, and a second A of that week, which the rotation lets go with the first.
    const auto copyAs = [&](const BackupFile& file, int day) {
        // The content is copied as it is, so the file name alone tells the rotation which day a
        // copy stands for.
        const QString name = BackupFile::fileName(BackupFixture::utc(2024, 1, day), BackupReason::manual);
        ASSERT_TRUE(QFile::copy(file.path(), f.backups() + QLatin1Char('/') + name));
    };
    copyAs(*withA, 2);
    copyAs(*withB, 3);
    for (int day = 9; day <= 14; ++day)
        copyAs(*withB, day);
    ASSERT_EQ(store->list().size(), 10);
    ASSERT_EQ(store->thumbnails().storedDigests().size(), 2);

    CancellationSource quitting;
    quitting.cancel();
    store->rotate(BackupFixture::utc(2024, 1, 15), utc, {}, quitting);
    // A cancelled prune reports false and leaves both blobs.
    EXPECT_FALSE(store->pruneThumbnails(quitting));
    EXPECT_EQ(store->list().size(), 10);
    EXPECT_EQ(store->thumbnails().storedDigests().size(), 2);

    store->rotate(BackupFixture::utc(2024, 1, 15), utc);
    // The days are 1 and 2 (A), then 3 and 8 to 14 (B). Kept are the seven days from 8 to 14 and
    // day 3, the latest of the first week. Days 1 and 2 go, and with them the last references to
    // A's blob.
    EXPECT_EQ(store->list().size(), 8);
    EXPECT_EQ(store->thumbnails().storedDigests(), QSet<BlobDigest>{BlobDigest::of("B")});
}
