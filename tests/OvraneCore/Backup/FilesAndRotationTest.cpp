/*
 * Checks three pieces that work on names, dates and files without a catalogue: the backup file
 * name and its parser, the rotation that picks which copies to keep, and the store that files
 * thumbnails under their digest. The rotation is given made-up files and returns the names to
 * keep, so its tests need no disk and choose their own present and time zone. The blob store works
 * in a temporary folder that the test alters behind its back.
 */
#include "Backup/BackupBlobStore.h"
#include "Backup/BackupFile.h"
#include "Backup/BackupRotation.h"

#include "BackupFixture.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

namespace {

// The path does not have to exist. The name is built from the date and reason, so a test can
// rebuild the same id later and look it up among the kept names.
BackupFile file(const QDateTime& date, BackupReason reason)
{
    return {QUrl::fromLocalFile(QStringLiteral("/b/") + BackupFile::fileName(date, reason)), date, reason, 0};
}

} // namespace

TEST(BackupFiles, NamesAreBuiltAndParsed)
{
    const QDateTime date(QDate(2025, 3, 14), QTime(8, 30, 5, 750), Qt::UTC);
    // The 750 ms are dropped: 08:30:05.750 becomes 083005, which is why a parsed date is only
    // exact to the second.
    EXPECT_EQ(BackupFile::fileName(date, BackupReason::manual), QStringLiteral("ovrane-20250314-083005-manual.json"));
    // Besides a missing reason and a trailing counter, the list holds wrong letter case, a month
    // 13 and a doubled dash before the reason, all of which must be refused.
    const char* refused[] = {"ovrane-20250314-083005.json",        "ovrane-20250314-083005-Manual.json",
                             "ovrane-20250314-083005-manual-2.json", "ovrane-20251314-083005-manual.json",
                             "OVRANE-20250314-083005-manual.json",   "ovrane-20250314-083005-manual.JSON",
                             "notes.json",                           "ovrane-20250314-083005--manual.json"};
    for (const char* name : refused)
        EXPECT_FALSE(BackupFile::fromURL(QUrl::fromLocalFile(QStringLiteral("/b/") + QLatin1String(name)), 0)) << name;
    // A doubled dash is accepted before the date or the time, unlike before the reason, and gives
    // the same date as the regular name.
    for (const char* name : {"ovrane-20250314--083005-manual.json", "ovrane--20250314-083005-manual.json",
                             "ovrane-20250314-083005-manual.json"}) {
        auto parsed = BackupFile::fromURL(QUrl::fromLocalFile(QStringLiteral("/b/") + QLatin1String(name)), 7);
        ASSERT_TRUE(parsed) << name;
        EXPECT_EQ(parsed->createdAt, BackupFixture::utc(2025, 3, 14, 8, 30, 5));
        EXPECT_EQ(parsed->reason, BackupReason::manual);
        EXPECT_EQ(parsed->byteCount, 7);
    }
}

TEST(BackupRotation, SixtyDailyCopiesKeepSevenDaysFourWeeksSixMonths)
{
    const QTimeZone utc(0);
    QList<BackupFile> files;
    // 30 June 2025 is a Monday. Sixty daily copies reach back to 2 May, so only May and June are
    // left for the monthly step.
    const QDateTime last = BackupFixture::utc(2025, 6, 30, 3);
    for (int i = 0; i < 60; ++i)
        files.append(file(last.addDays(-i), BackupReason::scheduled));
    const QSet<QString> kept = BackupRotation::keptFileNames(files, last, utc);
    QSet<QString> expected;
    // The daily window holds 30 June down to 24 June.
    for (int i = 0; i < 7; ++i)
        expected.insert(files[i].id());
    // Days 8 on (23 June and before): the newest day of the next four ISO weeks...
    for (const QDate day : {QDate(2025, 6, 23), QDate(2025, 6, 22), QDate(2025, 6, 15), QDate(2025, 6, 8)})
        expected.insert(file(QDateTime(day, QTime(3, 0), Qt::UTC), BackupReason::scheduled).id());
    // ...then the newest of each further month.
    for (const QDate day : {QDate(2025, 6, 1), QDate(2025, 5, 31)})
        expected.insert(file(QDateTime(day, QTime(3, 0), Qt::UTC), BackupReason::scheduled).id());
    // That makes 7 + 4 + 2 = 13 names of 60. Each step chooses among what the earlier ones left
    // over, so 1 June stands for June although newer June copies are already kept.
    EXPECT_EQ(kept, expected);
}

TEST(BackupRotation, ProtectiveAgeAndLocalDays)
{
    const QTimeZone utc(0);
    const QDateTime now = BackupFixture::utc(2025, 6, 30, 12);
    QList<BackupFile> files;
    // Eight newer routine days push the protective copies out of the daily window.
    for (int i = 0; i < 8; ++i)
        files.append(file(now.addDays(-i), BackupReason::scheduled));
    // 2592000 s is 30 days, so this copy dates from 31 May at 12:00 and is kept at exactly the
    // limit. The older one is a second past it and shares its day with a newer copy, so no weekly
    // or monthly place saves it.
    const BackupFile exact = file(now.addSecs(-2592000), BackupReason::beforeErase);
    const BackupFile older = file(now.addSecs(-2592001), BackupReason::beforeErase);
    files << exact << older;
    const QSet<QString> kept = BackupRotation::keptFileNames(files, now, utc);
    EXPECT_TRUE(kept.contains(exact.id()));
    EXPECT_FALSE(kept.contains(older.id()));

    // 23:30 and 00:30 in Paris fall on two days although their UTC times share one date.
    const QTimeZone paris("Europe/Paris");
    // In UTC these are 21:30 and 22:30 on 9 June.
    const QDateTime late = QDateTime(QDate(2025, 6, 9), QTime(23, 30), paris);
    const QDateTime early = QDateTime(QDate(2025, 6, 10), QTime(0, 30), paris);
    QList<BackupFile> pair{file(early, BackupReason::scheduled), file(late, BackupReason::scheduled)};
    EXPECT_EQ(BackupRotation::keptFileNames(pair, early, paris).size(), 2);
    // Three hours behind UTC they fall at 18:30 and 19:30 on the same day, so only the newer copy
    // is kept. The zone passed in decides, not the one the dates carry.
    EXPECT_EQ(BackupRotation::keptFileNames(pair, early, QTimeZone(-3 * 3600)).size(), 1);
}

TEST(BackupRotation, ClockSetBackNeitherDeletesTheNewCopyNorKeepsTheFutureForever)
{
    const QTimeZone utc(0);
    const QDateTime now = BackupFixture::utc(2025, 1, 1);
    QList<BackupFile> files;
    // Copies made while the clock was a year ahead.
    for (int i = 0; i < 20; ++i)
        files.append(file(now.addYears(1).addDays(-i), i % 2 ? BackupReason::beforeImport : BackupReason::scheduled));
    // By date this copy is older than all twenty others, although it was just made. Its id is
    // passed as the last argument so that the rotation keeps it whatever its rank.
    const BackupFile fresh = file(now, BackupReason::scheduled);
    files.append(fresh);
    QSet<QString> kept = BackupRotation::keptFileNames(files, now, utc, {fresh.id()});
    EXPECT_TRUE(kept.contains(fresh.id()));
    // With enough copies of the present, every future-dated copy goes.
    for (int i = 1; i < 400; ++i)
        files.append(file(now.addDays(-i), BackupReason::scheduled));
    // The loop above adds 399 days of the past, enough to fill the windows without any copy from
    // the future.
    kept = BackupRotation::keptFileNames(files, now, utc, {fresh.id()});
    // The first twenty entries are the future-dated ones. Half of them are protective, and that
    // does not save them either.
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(kept.contains(files[i].id())) << i;
    EXPECT_TRUE(kept.contains(fresh.id()));
}

TEST(BackupBlobStore, StoresOnceVerifiesListsAndPrunes)
{
    QTemporaryDir folder;
    auto store = BackupBlobStore::open(folder.path() + QStringLiteral("/thumbnails"));
    ASSERT_TRUE(store.hasValue());
    auto a = store->put(QByteArray("image A"));
    auto again = store->put(QByteArray("image A"));
    auto empty = store->put(QByteArray());
    ASSERT_TRUE(a && again && empty);
    EXPECT_EQ(*a, *again);
    EXPECT_EQ(QFileInfo(store->path(*empty)).size(), 0);
    // The image's 7 bytes count once although it was put twice, and the empty blob adds none.
    EXPECT_EQ(store->totalBytes(), 7);
    EXPECT_EQ(store->get(*a).value(), QByteArray("image A"));

    // An altered blob is corrupted and a second put does not repair it; a deleted one is missing.
    TestSupport::writeFile(store->path(*a), "altered");
    EXPECT_EQ(store->get(*a).error().kind, BackupBlobStore::StoreError::Kind::corrupted);
    ASSERT_TRUE(store->put(QByteArray("image A")).hasValue());
    EXPECT_EQ(store->get(*a).error().kind, BackupBlobStore::StoreError::Kind::corrupted);
    QFile::remove(store->path(*empty));
    EXPECT_EQ(store->get(*empty).error().kind, BackupBlobStore::StoreError::Kind::missing);

    // Foreign names are never listed or removed; a hidden file keeps its subfolder.
    const QString foreign = store->directory() + QStringLiteral("/") + a->value.toUpper();
    TestSupport::writeFile(foreign, "x");
    TestSupport::writeFile(store->directory() + QStringLiteral("/ab/.directory"), "x");
    TestSupport::writeFile(store->directory() + QStringLiteral("/ab/") + QString(64, QLatin1Char('a')) + QStringLiteral(".png"), "x");
    // The last file written has the form of a blob name but begins with aa while it sits in ab, so
    // it is not listed either.
    EXPECT_EQ(store->storedDigests(), QSet<BlobDigest>{*a});
    // With nothing to keep, only the altered image goes: the empty blob was already removed by
    // hand and the foreign files do not count.
    EXPECT_EQ(store->prune({}), 1);
    EXPECT_TRUE(store->storedDigests().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(foreign));
    EXPECT_TRUE(QFileInfo::exists(store->directory() + QStringLiteral("/ab")));
    // A subfolder left empty is removed with its last blob, while the store's own folder stays
    // even when nothing is left in it.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(store->path(*a)).path()));
    EXPECT_TRUE(QFileInfo::exists(store->directory()));
}
