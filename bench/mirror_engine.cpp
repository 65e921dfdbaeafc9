// The mirror's engine at scale, between two stores sharing one folder directly, in one process
// (the sync client's transport and the application around the engine are not counted; the
// user's whole road is bench_cloud_mirror's):
// - a second computer joins a catalogue of 100,000 objects from its snapshot (target < 10 s),
//   with the snapshot's size per object;
// - one edit on A is applied to B's store (target < 1 s after its segment is there), and the
//   bytes of journal it costs (target < 1 KiB);
// - the first export of a catalogue of 100,000 objects joining an empty folder: its memory,
//   bounded by a segment's records (the store itself is a few hundred MB);
// - the GUI thread, showing the catalogue, while B's mirror imports 10,000 entries on its own
//   thread: its longest wait between two turns (target <= 16 ms).
//   bench_mirror_engine --benchmark_filter=...
#include "PeakMemory.h"

#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Store/CatalogSchema.h"
#include "Store/Object3D.h"
#include "Sync/CatalogMirror.h"
#include "Sync/MirrorEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Side {
    QTemporaryDir data;
    std::unique_ptr<ModelContainer> container;
    std::unique_ptr<MirrorEngine> engine;

    Side(const QString& cloud, const QString& machine)
    {
        container = ModelContainer::open(CatalogSchema::schema(), StoreConfiguration::file(data.filePath(QStringLiteral("default.store")))).value();
        MirrorEngine::Options options;
        options.cloudFolder = cloud;
        options.statePath = data.filePath(QStringLiteral("default.sync"));
        options.machine = machine;
        engine = std::make_unique<MirrorEngine>(*container, options);
        QObject::connect(container.get(), &ModelContainer::contextDidSave, container.get(),
                         [this](ModelContext* context, const ContextChanges& changes) {
                             if (context != engine->importContext())
                                 engine->noteSaved(changes);
                         });
    }

    void fill(int count)
    {
        ModelContext& context = container->mainContext();
        for (int i = 0; i < count; ++i) {
            auto* object = new Object3D(QStringLiteral("Pièce %1").arg(i), QUrl::fromLocalFile(QStringLiteral("/m/%1.stl").arg(i)),
                                        QStringLiteral("stl"), 1000 + i, QStringLiteral("Modèles"), std::nullopt, std::nullopt,
                                        std::nullopt);
            object->setTags({QStringLiteral("PLA"), QStringLiteral("Support")});
            context.insert(object);
            if (i % 5000 == 4999)
                (void)context.save();
        }
        (void)context.save();
    }
};

qint64 folderBytes(const QString& path)
{
    qint64 total = 0;
    for (const QFileInfo& info : QDir(path).entryInfoList(QDir::Files))
        total += info.size();
    return total;
}

void FirstExport(benchmark::State& state)
{
    const int count = int(state.range(0));
    PeakMemory memory;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir cloud;
        Side a(cloud.path(), QStringLiteral("machine-a"));
        a.fill(count);
        memory.before();
        state.ResumeTiming();
        if (!a.engine->setUp())
            state.SkipWithError("the first export failed");
        state.PauseTiming();
        memory.after();
        state.ResumeTiming();
    }
    memory.report(state);
}
BENCHMARK(FirstExport)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void JoinFromSnapshot(benchmark::State& state)
{
    const int count = int(state.range(0));
    QTemporaryDir cloud;
    Side a(cloud.path(), QStringLiteral("machine-a"));
    a.fill(count);
    if (!a.engine->setUp() || !a.engine->writeSnapshot()) {
        state.SkipWithError("A could not set up");
        return;
    }
    a.engine->prune();
    const qint64 snapshotBytes = folderBytes(cloud.path() + QStringLiteral("/Ovrane/catalogue/snapshots"));
    int machine = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto b = std::make_unique<Side>(cloud.path(), QStringLiteral("machine-b%1").arg(++machine));
        state.ResumeTiming();
        if (!b->engine->setUp())
            state.SkipWithError("B could not join");
        state.PauseTiming();
        if (b->container->mainContext().fetchCount<Object3D>().value() != count)
            state.SkipWithError("B is missing objects");
        b.reset();
        state.ResumeTiming();
    }
    state.counters["snapshot_bytes_per_object"] = double(snapshotBytes) / count;
}
BENCHMARK(JoinFromSnapshot)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void OneEditApplied(benchmark::State& state)
{
    QTemporaryDir cloud;
    Side a(cloud.path(), QStringLiteral("machine-a"));
    Side b(cloud.path(), QStringLiteral("machine-b"));
    a.fill(1000);
    (void)a.engine->setUp();
    (void)b.engine->setUp();
    Object3D* object = a.container->mainContext().fetch<Object3D>().value().first();
    int round = 0;
    qint64 segmentBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        object->setName(QStringLiteral("Nom %1").arg(++round));
        (void)a.container->mainContext().save();
        (void)a.engine->flush();
        const QDir journal(cloud.path() + QStringLiteral("/Ovrane/catalogue/journal/") + a.engine->device());
        segmentBytes = journal.entryInfoList(QDir::Files, QDir::Name).last().size();
        state.ResumeTiming();
        const MirrorEngine::ImportOutcome outcome = b.engine->importChanges();
        if (outcome.fault || outcome.entries != 1)
            state.SkipWithError("the edit was not applied");
    }
    state.counters["journal_bytes_per_edit"] = double(segmentBytes);
}
BENCHMARK(OneEditApplied)->Unit(benchmark::kMillisecond);

// The longest wait of the GUI thread while the mirror imports on its thread.
void GuiThreadDuringImport(benchmark::State& state)
{
    const int count = int(state.range(0));
    QTemporaryDir cloud;
    Side a(cloud.path(), QStringLiteral("machine-a"));
    a.fill(count);
    (void)a.engine->setUp();
    QTemporaryDir data;
    auto container = ModelContainer::open(CatalogSchema::schema(), StoreConfiguration::file(data.filePath(QStringLiteral("b.store")))).value();
    MirrorEngine::Options options;
    options.cloudFolder = cloud.path();
    options.statePath = data.filePath(QStringLiteral("b.sync"));
    options.machine = QStringLiteral("machine-b");
    CatalogMirror mirror(*container, options, CatalogMirror::Timing{50, 20, 60000});
    mirror.start();
    auto waitUntil = [](const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        qint64 longest = 0;
        qint64 last = clock.nsecsElapsed();
        while (!done() && clock.elapsed() < 120000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        }
        return longest;
    };
    waitUntil([&] { return container->mainContext().fetchCount<Object3D>().value() == count; });
    // The window shows every object.
    QList<Object3D*> shown = container->mainContext().fetch<Object3D>().value();
    QList<Object3D*> edited = a.container->mainContext().fetch<Object3D>().value();
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (Object3D* object : edited)
            object->setNotes(QStringLiteral("note %1").arg(round));
        (void)a.container->mainContext().save();
        (void)a.engine->flush();
        const QString expected = QStringLiteral("note %1").arg(round);
        const qint64 longest = waitUntil([&] {
            return shown.last()->notes() == expected && shown.first()->notes() == expected;
        });
        state.counters["gui_longest_wait_ms"] = double(longest) / 1e6;
    }
}
BENCHMARK(GuiThreadDuringImport)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
