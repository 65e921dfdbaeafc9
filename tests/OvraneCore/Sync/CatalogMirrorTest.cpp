// The running mirror of two stores on their own threads: a save on one computer reaches the
// other through the folder watcher, the monitor hears every step, and nothing echoes back.
#include "Defaults/UserDefaults.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Store/CatalogSchema.h"
#include "Store/Object3D.h"
#include "Sync/CatalogMirror.h"
#include "Sync/CloudSyncMonitor.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>

namespace {

struct RunningComputer {
    QTemporaryDir data;
    std::unique_ptr<ModelContainer> container;
    std::unique_ptr<CatalogMirror> mirror;

    QString cloud;
    QString machine;
    // From how many entries a run of another computer's segments takes the bulk road.
    int bulkRunEntries = MirrorOptions().bulkRunEntries;
    // Called on the mirror's thread after each batch an import saves.
    std::function<void()> batchSaved;

    RunningComputer(const QString& cloudFolder, const QString& machineName, int scanMilliseconds = 60000)
        : cloud(cloudFolder), machine(machineName)
    {
        auto opened = ModelContainer::open(CatalogSchema::schema(), StoreConfiguration::file(data.filePath(QStringLiteral("default.store"))));
        EXPECT_TRUE(opened.hasValue());
        container = std::move(*opened);
        restart(scanMilliseconds);
    }
    // A new mirror over the same store and state, as at the next launch (not started).
    void restart(int scanMilliseconds = 60000)
    {
        mirror.reset();
        MirrorEngine::Options options;
        options.cloudFolder = cloud;
        options.statePath = data.filePath(QStringLiteral("default.sync"));
        options.machine = machine;
        options.bulkRunEntries = bulkRunEntries;
        options.batchSaved = batchSaved;
        mirror = std::make_unique<CatalogMirror>(*container, options, CatalogMirror::Timing{50, 50, scanMilliseconds});
    }
    void addObjects(int count)
    {
        for (int i = 0; i < count; ++i)
            container->mainContext().insert(new Object3D(QStringLiteral("Pièce %1").arg(i), std::nullopt, QStringLiteral("stl"), i,
                                                         QString(), std::nullopt, std::nullopt, std::nullopt));
        EXPECT_TRUE(container->mainContext().save().hasValue());
    }
    QStringList names()
    {
        auto context = container->makeContext();
        QStringList list;
        const QList<Object3D*> objects = (*context)->fetch<Object3D>().value();
        for (Object3D* object : objects)
            list.append(object->name());
        return list;
    }
};

// No run takes the bulk road: the entry-by-entry road's batches are what a test watches.
constexpr int entryByEntry = std::numeric_limits<int>::max();

bool waitFor(const std::function<bool()>& done, int milliseconds = TestSupport::eventWaitMilliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

} // namespace

TEST(CatalogMirror, ASaveReachesTheOtherComputerAndTheMonitorHearsIt)
{
    QTemporaryDir cloud;
    RunningComputer a(cloud.path(), QStringLiteral("machine-a"));
    RunningComputer b(cloud.path(), QStringLiteral("machine-b"));
    UserDefaults defaults(QStringLiteral("CatalogMirrorTest-") + QUuid::createUuid().toString(QUuid::Id128));
    CloudSyncMonitor monitor(defaults);
    QObject::connect(b.mirror.get(), &CatalogMirror::event, &monitor, &CloudSyncMonitor::handleMirrorEvent);
    QSignalSpy imported(&monitor, &CloudSyncMonitor::didImport);
    a.mirror->start();
    b.mirror->start();
    ASSERT_TRUE(waitFor([&] { return a.mirror->isRunning() && b.mirror->isRunning(); }));

    auto* object = new Object3D(QStringLiteral("Dragon"), std::nullopt, QStringLiteral("stl"), 1, QString(), std::nullopt,
                                std::nullopt, std::nullopt);
    a.container->mainContext().insert(object);
    ASSERT_TRUE(a.container->mainContext().save().hasValue());
    EXPECT_TRUE(waitFor([&] { return b.names() == QStringList{QStringLiteral("Dragon")}; }));
    EXPECT_TRUE(waitFor([&] { return imported.count() > 0; }));
    EXPECT_TRUE(monitor.lastSuccessfulImport());

    // B applied it with its own context: B writes nothing back.
    a.mirror->flush();
    b.mirror->flush();
    const QString journalOfB = cloud.path() + QStringLiteral("/Ovrane/catalogue/journal/") + b.mirror->device();
    EXPECT_TRUE(QDir(journalOfB).entryList(QDir::Files).isEmpty());
    defaults.clear();
}

TEST(CatalogMirror, AnImportKeepsPaceWithTheGuiThread)
{
    // A's catalogue arrives in one segment of many batches while B's GUI thread is busy: the
    // mirror waits for it instead of piling up merges for a single turn to take in.
    QTemporaryDir cloud;
    RunningComputer b(cloud.path(), QStringLiteral("machine-b"));
    b.bulkRunEntries = entryByEntry;
    b.restart();
    b.mirror->start();
    ASSERT_TRUE(waitFor([&] { return b.mirror->isRunning(); }));
    RunningComputer a(cloud.path(), QStringLiteral("machine-a"));
    a.mirror->start();
    ASSERT_TRUE(waitFor([&] { return a.mirror->isRunning(); }));
    constexpr int count = 1500;
    for (int i = 0; i < count; ++i)
        a.container->mainContext().insert(new Object3D(QStringLiteral("Pièce %1").arg(i), std::nullopt, QStringLiteral("stl"), i,
                                                       QString(), std::nullopt, std::nullopt, std::nullopt));
    ASSERT_TRUE(a.container->mainContext().save().hasValue());
    int merges = 0;
    QObject::connect(&b.container->mainContext(), &ModelContext::didMerge, [&] { ++merges; });
    a.mirror->flush();
    QThread::msleep(1500); // the GUI thread busy while B's mirror imports
    QCoreApplication::processEvents();
    EXPECT_LE(merges, 3);
    // A flush waits for the mirror, which must not wait for the GUI thread meanwhile.
    b.mirror->flush();
    EXPECT_TRUE(waitFor([&] { return b.names().size() == count; }, 30000));
    EXPECT_TRUE(waitFor([&] { return merges >= count / 100; }));
}

TEST(CatalogMirror, NothingNewIsNotAnExchangeAndOwnSegmentsAreNeverTakenBackIn)
{
    // Scans every 100 ms on both sides: only B's one import of A's save is an exchange.
    QTemporaryDir cloud;
    RunningComputer a(cloud.path(), QStringLiteral("machine-a"), 100);
    RunningComputer b(cloud.path(), QStringLiteral("machine-b"), 100);
    UserDefaults defaults(QStringLiteral("CatalogMirrorTest-") + QUuid::createUuid().toString(QUuid::Id128));
    CloudSyncMonitor monitorA(defaults);
    CloudSyncMonitor monitorB(defaults);
    QObject::connect(a.mirror.get(), &CatalogMirror::event, &monitorA, &CloudSyncMonitor::handleMirrorEvent);
    QObject::connect(b.mirror.get(), &CatalogMirror::event, &monitorB, &CloudSyncMonitor::handleMirrorEvent);
    QSignalSpy importedA(&monitorA, &CloudSyncMonitor::didImport);
    QSignalSpy importedB(&monitorB, &CloudSyncMonitor::didImport);
    a.mirror->start();
    b.mirror->start();
    ASSERT_TRUE(waitFor([&] { return a.mirror->isRunning() && b.mirror->isRunning(); }));
    a.addObjects(1);
    ASSERT_TRUE(waitFor([&] { return b.names().size() == 1; }));
    // Many scans later, and A's own new segment seen by nobody's watcher but B's.
    QDeadlineTimer settle(1500);
    waitFor([&] { return settle.hasExpired(); }, 3000);
    const auto imports = [](const CloudSyncMonitor& monitor) {
        return std::count_if(monitor.events().cbegin(), monitor.events().cend(),
                             [](const CloudSyncEvent& event) { return event.kind == CloudSyncEvent::Kind::import; });
    };
    EXPECT_EQ(imports(monitorA), 0);
    EXPECT_EQ(imports(monitorB), 1);
    EXPECT_EQ(importedA.count(), 0);
    EXPECT_EQ(importedB.count(), 1);
    defaults.clear();
}

TEST(CatalogMirror, AJoinShowsAsItLandsAndAQuitStopsItBetweenBatches)
{
    QTemporaryDir cloud;
    RunningComputer a(cloud.path(), QStringLiteral("machine-a"));
    constexpr int count = 1500; // fifteen batches of the journal's road
    a.addObjects(count);
    a.mirror->start();
    ASSERT_TRUE(waitFor([&] { return a.mirror->isRunning(); }, 30000));
    a.mirror->flush();

    // B joins: its monitor hears the catalogue land before the join ends.
    RunningComputer b(cloud.path(), QStringLiteral("machine-b"));
    b.bulkRunEntries = entryByEntry;
    b.restart();
    UserDefaults defaults(QStringLiteral("CatalogMirrorTest-") + QUuid::createUuid().toString(QUuid::Id128));
    CloudSyncMonitor monitor(defaults);
    QObject::connect(b.mirror.get(), &CatalogMirror::event, &monitor, &CloudSyncMonitor::handleMirrorEvent);
    int landedBeforeTheEnd = 0;
    QObject::connect(&monitor, &CloudSyncMonitor::changesLanded, &monitor, [&] {
        if (monitor.isSyncing())
            ++landedBeforeTheEnd;
    });
    QSignalSpy imported(&monitor, &CloudSyncMonitor::didImport);
    b.mirror->start();
    ASSERT_TRUE(waitFor([&] { return imported.count() == 1; }, 60000));
    EXPECT_GE(landedBeforeTheEnd, 1);
    EXPECT_EQ(b.names().size(), count);
    EXPECT_TRUE(imported.first().first().toBool()); // new objects: twins are possible

    // C quits as soon as the first batches landed: the join stops there, and the next start
    // takes the rest.
    RunningComputer c(cloud.path(), QStringLiteral("machine-c"));
    c.bulkRunEntries = entryByEntry;
    c.restart();
    CloudSyncMonitor monitorC(defaults);
    QObject::connect(c.mirror.get(), &CatalogMirror::event, &monitorC, &CloudSyncMonitor::handleMirrorEvent);
    bool stopped = false;
    QObject::connect(&monitorC, &CloudSyncMonitor::changesLanded, &monitorC, [&] {
        if (!stopped) {
            stopped = true;
            c.mirror->stop();
        }
    });
    c.mirror->start();
    ASSERT_TRUE(waitFor([&] { return stopped; }, 60000));
    const qsizetype atQuit = c.names().size();
    EXPECT_GT(atQuit, 0);
    EXPECT_LT(atQuit, count / 2);
    EXPECT_FALSE(c.mirror->isRunning());
    c.restart();
    c.mirror->start();
    EXPECT_TRUE(waitFor([&] { return c.names().size() == count; }, 60000));
    defaults.clear();
}

TEST(CatalogMirror, ASegmentLandingWhileTheJoinRunsIsTakenWithoutWaitingForTheScan)
{
    // A wrote two segments; the second lands in B's folder while B's set-up takes in the first,
    // before B watches A's journal (as a sync client still filling the folder does). The scan
    // is a minute away: B takes it in at once all the same.
    QTemporaryDir cloud;
    QTemporaryDir aside;
    RunningComputer a(cloud.path(), QStringLiteral("machine-a"));
    a.mirror->start();
    ASSERT_TRUE(waitFor([&] { return a.mirror->isRunning(); }));
    a.addObjects(3);
    a.mirror->flush();
    a.container->mainContext().insert(new Object3D(QStringLiteral("Dernière"), std::nullopt, QStringLiteral("stl"), 1, QString(),
                                                   std::nullopt, std::nullopt, std::nullopt));
    ASSERT_TRUE(a.container->mainContext().save().hasValue());
    a.mirror->flush();
    const QString journal = cloud.path() + QStringLiteral("/Ovrane/catalogue/journal/") + a.mirror->device();
    // A's part is written: its mirror stops before the segment is moved aside, so it cannot
    // see the gap in its own journal and heal it while B's join runs.
    a.mirror.reset();
    const QStringList segments = QDir(journal).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(segments.size(), 2);
    ASSERT_TRUE(QFile::rename(journal + QLatin1Char('/') + segments.last(), aside.filePath(segments.last())));

    RunningComputer b(cloud.path(), QStringLiteral("machine-b"));
    std::atomic<bool> landed{false};
    b.batchSaved = [&] {
        if (!landed.exchange(true))
            QFile::rename(aside.filePath(segments.last()), journal + QLatin1Char('/') + segments.last());
    };
    b.restart();
    b.mirror->start();
    EXPECT_TRUE(waitFor([&] { return b.names().size() == 4; }));
    EXPECT_TRUE(landed.load());
}

TEST(CatalogMirror, ALinkInAJournalsPlaceIsNeverWatched)
{
    QTemporaryDir cloud;
    QTemporaryDir elsewhere;
    RunningComputer a(cloud.path(), QStringLiteral("machine-a"));
    UserDefaults defaults(QStringLiteral("CatalogMirrorTest-") + QUuid::createUuid().toString(QUuid::Id128));
    CloudSyncMonitor monitor(defaults);
    monitor.listenTo(*a.mirror);
    a.addObjects(1); // so the journals' folder is there from the start
    a.mirror->start();
    ASSERT_TRUE(waitFor([&] { return a.mirror->isRunning(); }));
    const auto imports = [&] {
        return std::count_if(monitor.events().cbegin(), monitor.events().cend(), [](const CloudSyncEvent& event) {
            return event.kind == CloudSyncEvent::Kind::import && event.endDate;
        });
    };
    // A link where another computer's journal would be, leading out of the folder: the watcher
    // sees it appear, and the import says what it is.
    ASSERT_TRUE(QFile::link(elsewhere.path(), cloud.path() + QStringLiteral("/Ovrane/catalogue/journal/0123456789abcdef0123456789abcdef")));
    ASSERT_TRUE(waitFor([&] { return imports() == 1; }));
    EXPECT_EQ(monitor.events().first().errorSummary.value_or(QString()).contains(QStringLiteral("lien")), true);
    // What happens where it leads is nobody's business here.
    QFile file(elsewhere.filePath(QStringLiteral("0000000000000001.seg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QDeadlineTimer settle(1500);
    waitFor([&] { return settle.hasExpired(); }, 3000);
    EXPECT_EQ(imports(), 1);
    defaults.clear();
}
