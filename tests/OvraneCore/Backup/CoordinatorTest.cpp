/*
 * Runs the coordinator over a real catalogue, a destination store and backup files on disk, with
 * its clock replaced by a date the test sets. Calls report through callbacks, so the fixture turns
 * the Qt event loop until an answer arrives and hands it back as a plain return value. The tests
 * then read the coordinator's list, last error and signals, and some open the same directory with
 * BackupStore to see what was really written. Between them they cover when a copy is due or
 * reused, what happens while a job is running, and how a restore protects itself.
 */
#include "Backup/BackupActor.h"
#include "Backup/BackupCoordinator.h"
#include "Backup/BackupDestinationStore.h"
#include "Backup/BackupStore.h"
#include "Defaults/UserDefaults.h"

#include "BackupFixture.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Members are destroyed in reverse order, so the coordinator goes before the destination store it
// was given a pointer to, and that store before the defaults it was built on. Keep this order when
// adding members.
struct CoordinatorFixture : BackupFixture {
    UserDefaults defaults{QStringLiteral("BackupCoordinatorTest")};
    std::unique_ptr<BackupDestinationStore> destination;
    std::unique_ptr<BackupCoordinator> coordinator;
    // The coordinator's clock reads this member at each call, so assigning to it moves time for
    // the next operation.
    QDateTime now = BackupFixture::utc(2025, 3, 14);

    explicit CoordinatorFixture(bool chooseDestination = true)
    {
        // A destination recorded by an earlier fixture under the same name would make the tests
        // that start with no choice fail.
        defaults.clear();
        destination = std::make_unique<BackupDestinationStore>(defaults, backups());
        if (chooseDestination)
            destination->chooseThisComputer();
        coordinator = std::make_unique<BackupCoordinator>(*container, destination.get(), QStringLiteral("2.0"));
        // The lambda captures this, so the fixture must stay where it was built and not be copied
        // or moved.
        coordinator->setClock([this] { return now; });
        // This limit has to run out well within the 10 s that protect() waits, or the timeout test
        // would never see the coordinator's own answer.
        coordinator->setProtectiveWait(10, 5);
    }

    // The outer optional says whether the callback ran, the inner one whether it brought a file.
    // Both cases come back as nullopt, and only the failed expectation on the wait tells a missing
    // answer from a refused or failed copy.
    std::optional<BackupFile> backUp(BackupReason reason)
    {
        std::optional<std::optional<BackupFile>> result;
        coordinator->backUp(reason, [&](std::optional<BackupFile> file) { result = file; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        return result.value_or(std::nullopt);
    }
    // Returns the verdict given to the callback; no answer within 10 s also counts as false,
    // besides failing the test.
    bool protect(BackupReason reason, double maxAge)
    {
        std::optional<bool> result;
        coordinator->makeProtectiveCopy(reason, maxAge, [&](bool ok) { result = ok; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        return result.value_or(false);
    }
};

} // namespace

TEST(BackupCoordinator, ProtectiveCopiesHonourTheirMaximumAge)
{
    CoordinatorFixture f;
    f.addObject(QStringLiteral("a"));
    f.save();
    ASSERT_TRUE(f.protect(BackupReason::beforeImport, 600));
    EXPECT_EQ(f.coordinator->backups().size(), 1);
    // At 599 s the first copy is still younger than 600, so the call succeeds without writing and
    // the list stays at one.
    f.now = f.now.addSecs(599);
    EXPECT_TRUE(f.protect(BackupReason::beforeImport, 600));
    EXPECT_EQ(f.coordinator->backups().size(), 1);
    // At exactly 600 s the copy is too old: the limit is exclusive and a second file is written.
    f.now = f.now.addSecs(1);
    EXPECT_TRUE(f.protect(BackupReason::beforeImport, 600));
    EXPECT_EQ(f.coordinator->backups().size(), 2);
    // maxAge 0 always writes, even in the same second.
    EXPECT_TRUE(f.protect(BackupReason::beforeErase, 0));
    // The clock has not moved since the previous call, yet neither copy replaces the other: 2 + 2
    // = 4 entries.
    EXPECT_TRUE(f.protect(BackupReason::beforeErase, 0));
    EXPECT_EQ(f.coordinator->backups().size(), 4);
    // The list runs from newest to oldest, so its first entry gives the last backup date.
    EXPECT_EQ(f.coordinator->lastBackupDate(), f.coordinator->backups().first().createdAt);
    // The total is polled because it may settle after the copy is reported; the only object has no
    // thumbnail, so it ends at zero.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.coordinator->thumbnailBytes() == 0; }, 2000));
}

TEST(BackupCoordinator, WithNothingChosenCopiesGoToThisComputer)
{
    CoordinatorFixture f(false);
    f.addObject(QStringLiteral("a"));
    f.save();
    EXPECT_TRUE(f.coordinator->needsDestinationChoice());
    EXPECT_TRUE(f.protect(BackupReason::beforeErase, 0));
    EXPECT_FALSE(f.coordinator->lastError());
    EXPECT_TRUE(f.backUp(BackupReason::manual));
    EXPECT_EQ(f.coordinator->backups().size(), 2);
    // Opening the fixture's own directory shows that both copies landed there, not just that the
    // coordinator lists them.
    EXPECT_EQ(BackupStore::open(f.backups())->list().size(), 2);
    // The choice is still the user's to make: nothing was recorded for them.
    EXPECT_TRUE(f.coordinator->needsDestinationChoice());
    EXPECT_FALSE(f.destination->kind());
    // The spy is attached before the choice, and the count is read without turning the event loop,
    // so the signal has to come from within the call.
    QSignalSpy needs(f.coordinator.get(), &BackupCoordinator::needsDestinationChoiceChanged);
    f.destination->chooseThisComputer();
    EXPECT_EQ(needs.count(), 1);
}

TEST(BackupCoordinator, BusyJobIsRefusedAndATimedOutWaitSaysSo)
{
    CoordinatorFixture f;
    f.addObject(QStringLiteral("a"));
    f.save();
    // Hold the worker thread so the first job stays running.
    std::atomic<bool> release{false};
    // The closure spins on the worker until release is set, so jobs queued after it cannot finish.
    // It captures release by reference, which must therefore outlive the job.
    f.coordinator->actor().run<int>(f.coordinator.get(), [&](BackupActor&) {
        while (!release)
            QThread::msleep(5);
        return 0;
    }, {});
    std::optional<std::optional<BackupFile>> first;
    f.coordinator->backUp(BackupReason::manual, [&](std::optional<BackupFile> file) { first = file; });
    EXPECT_TRUE(f.coordinator->isWorking());
    std::optional<std::optional<BackupFile>> second;
    f.coordinator->backUp(BackupReason::manual, [&](std::optional<BackupFile> file) { second = file; });
    // No event loop turn happens between the call and this check: a busy coordinator answers
    // inside the call, with no file.
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(second->has_value());
    // A protective copy is not refused at once like a manual one. It waits for the running job and
    // reports a timeout when the limit passes.
    EXPECT_FALSE(f.protect(BackupReason::beforeErase, 0));
    EXPECT_EQ(f.coordinator->lastError(), BackupError::protectiveWaitTimedOut().description());
    std::optional<std::optional<BackupRestoreSummary>> restored;
    f.coordinator->restore(BackupFile{}, [&](std::optional<BackupRestoreSummary> s) { restored = s; });
    ASSERT_TRUE(restored.has_value());
    EXPECT_FALSE(restored->has_value());
    release = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.has_value(); }, 10000));
    EXPECT_TRUE(first->has_value());
    // The success of the first job also clears the timeout error left by the protective copy.
    EXPECT_FALSE(f.coordinator->lastError());
}

TEST(BackupCoordinator, RestoreKeepsTheChosenCopyAndSignalsOnce)
{
    CoordinatorFixture f;
    f.addObject(QStringLiteral("a"), QByteArray("thumb"));
    f.save();
    // An old protective copy that shares its day with a routine one: the rotation after the
    // protective copy of the restore would delete it, were it not the copy being restored.
    BackupFile chosen;
    {
        auto store = BackupStore::open(f.backups());
        auto worker = f.container->makeContext();
        ASSERT_TRUE(store->write(BackupReason::beforeImport, BackupFixture::utc(2024, 1, 10, 9), QString(), **worker).hasValue());
        ASSERT_TRUE(store->write(BackupReason::manual, BackupFixture::utc(2024, 1, 10, 10), QString(), **worker).hasValue());
        ASSERT_EQ(store->list().size(), 2);
        // The list is newest first, so the last entry is the 09:00 copy.
        chosen = store->list().last(); // as listed: whole seconds
    }
    EXPECT_EQ(chosen.createdAt, BackupFixture::utc(2024, 1, 10, 9));
    // Deleting the only object gives the restore something to add, hence the single object and
    // thumbnail in the summary.
    auto* object = f.context().fetch<Object3D>().value().first();
    f.context().deleteRecord(object);
    f.save();

    QSignalSpy restoredSignal(f.coordinator.get(), &BackupCoordinator::backupDidRestore);
    std::optional<std::optional<BackupRestoreSummary>> summary;
    f.coordinator->restore(chosen, [&](std::optional<BackupRestoreSummary> s) { summary = s; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return summary.has_value(); }, 10000));
    ASSERT_TRUE(summary->has_value()) << f.coordinator->lastError().value_or(QString()).toStdString();
    EXPECT_EQ((*summary)->objectsAdded, 1);
    EXPECT_EQ((*summary)->thumbnailsRestored, 1);
    EXPECT_EQ(restoredSignal.count(), 1);
    // Before changing anything, the restore makes its own protective copy. It is dated 2025 by the
    // fixture's clock, so it sorts ahead of both copies from 2024.
    EXPECT_EQ(f.coordinator->backups().first().reason, BackupReason::beforeRestore);
    EXPECT_TRUE(f.coordinator->backups().contains(chosen));
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.context().fetchCount<Object3D>().value() == 1; }, 5000));
}

TEST(BackupCoordinator, AutomaticCopyNeedsContentOrPendingChanges)
{
    CoordinatorFixture f;
    bool done = false;
    // With an empty catalogue the callback still runs, but no file is written.
    f.coordinator->runAutomaticBackupIfDue(f.now, [&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    EXPECT_TRUE(f.coordinator->backups().isEmpty());

    // A catalogue holding only a spool is not empty.
    f.context().insert(new FilamentSpool(QStringLiteral("s"), QStringLiteral("PLA"), 1.24, 1.75, 0, QString(), 1000));
    done = false;
    f.coordinator->runAutomaticBackupIfDue(f.now, [&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    ASSERT_EQ(f.coordinator->backups().size(), 1);
    EXPECT_EQ(f.coordinator->backups().first().reason, BackupReason::scheduled);
    // The spool was inserted without a save, so the automatic copy has to save pending changes
    // itself before copying.
    EXPECT_FALSE(f.context().hasChanges());

    done = false;
    // 86399 s is one second short of a day after the last copy, so nothing is due yet.
    f.coordinator->runAutomaticBackupIfDue(f.now.addSecs(86399), [&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    EXPECT_EQ(f.coordinator->backups().size(), 1);
}

TEST(BackupCoordinator, EnabledOnlyOnDiskAndOutsideUITests)
{
    QProcessEnvironment runner;
    runner.insert(QStringLiteral("XCTestBundlePath"), QString());
    // Each refused call differs from an accepted one by a single input: the flag, the argument or
    // the environment variable. The last call shows that an unrelated argument does not switch
    // backups off.
    EXPECT_FALSE(BackupCoordinator::isEnabled(true, {}, QProcessEnvironment()));
    EXPECT_FALSE(BackupCoordinator::isEnabled(false, {QStringLiteral("-ui-testing")}, QProcessEnvironment()));
    EXPECT_FALSE(BackupCoordinator::isEnabled(false, {}, runner));
    EXPECT_TRUE(BackupCoordinator::isEnabled(false, {QStringLiteral("-x")}, QProcessEnvironment()));
}
