// The daily copy of a catalogue whose thumbnails did not change since the last copy, at 10,000
// and 100,000 objects with 30 KB thumbnails: the copy must stay well under the 30 s that a
// protective copy waits (targets: 2 s and 10 s). Its main cost is the SHA-256 of every
// thumbnail, measured here for Qt's portable hash against libcrypto's (the one the blob store
// uses). Also the restore of such a copy into an empty catalogue, with its peak memory.
//   bench_backup --benchmark_filter=... (the 100,000 cases need about 7 GB of disk in /tmp)
#include "Backup/BackupStore.h"
#include "Crypto/Sha256.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Store/CatalogSchema.h"
#include "Store/Object3D.h"

#include "PeakMemory.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>

namespace {

constexpr qsizetype thumbnailSize = 30 * 1024;

QByteArray randomBytes(std::mt19937_64& random, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i + 8 <= size; i += 8) {
        const quint64 value = random();
        std::memcpy(bytes.data() + i, &value, 8);
    }
    return bytes;
}

// A generated catalogue with one copy already written, kept for the process.
struct Catalogue {
    QTemporaryDir folder;
    std::unique_ptr<ModelContainer> container;
    std::optional<BackupStore> store;
    QDateTime next = QDateTime(QDate(2025, 1, 1), QTime(3, 0), Qt::UTC);

    explicit Catalogue(int count)
    {
        container = ModelContainer::open(CatalogSchema::schema(), StoreConfiguration::file(folder.path() + QStringLiteral("/c.store")))
                        .value();
        std::mt19937_64 random(count);
        ModelContext& context = container->mainContext();
        for (int i = 0; i < count; ++i) {
            auto* object = new Object3D(QStringLiteral("Pièce %1").arg(i), QUrl::fromLocalFile(QStringLiteral("/m/%1.stl").arg(i)),
                                        QStringLiteral("stl"), 1000 + i, QStringLiteral("Modèles"), std::nullopt, std::nullopt,
                                        std::nullopt);
            object->setTags({QStringLiteral("PLA"), QStringLiteral("Support")});
            object->setThumbnailData(randomBytes(random, thumbnailSize));
            context.insert(object);
            if (i % 1000 == 999)
                (void)context.save();
        }
        (void)context.save();
        store.emplace(BackupStore::open(folder.path() + QStringLiteral("/Sauvegardes")).value());
        (void)store->write(BackupReason::scheduled, next, QString(), context);
    }
};

Catalogue& catalogue(int count)
{
    static std::map<int, std::unique_ptr<Catalogue>> made;
    auto& slot = made[count];
    if (!slot)
        slot = std::make_unique<Catalogue>(count);
    return *slot;
}

void DailyCopyUnchanged(benchmark::State& state)
{
    Catalogue& c = catalogue(int(state.range(0)));
    auto worker = c.container->makeContext();
    PeakMemory memory;
    for (auto _ : state) {
        c.next = c.next.addDays(1);
        memory.before();
        auto written = c.store->write(BackupReason::scheduled, c.next, QString(), **worker);
        memory.after();
        if (!written)
            state.SkipWithError("write failed");
    }
    memory.report(state);
}

void RestoreIntoEmptyCatalogue(benchmark::State& state)
{
    Catalogue& c = catalogue(int(state.range(0)));
    const QString file = c.store->list().first().path();
    PeakMemory memory;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = ModelContainer::open(CatalogSchema::schema(), StoreConfiguration::file(
                                                                        c.folder.path() + QStringLiteral("/restore-%1.store").arg(state.iterations())));
        state.ResumeTiming();
        memory.before();
        auto manifest = BackupStore::read(file);
        auto summary = c.store->restore(*manifest, (*target)->mainContext());
        (void)(*target)->mainContext().save();
        memory.after();
        if (!summary || summary->objectsAdded != state.range(0))
            state.SkipWithError("restore failed");
    }
    memory.report(state);
}

void Sha256Qt(benchmark::State& state)
{
    std::mt19937_64 random(1);
    const QByteArray bytes = randomBytes(random, thumbnailSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
    state.SetBytesProcessed(state.iterations() * thumbnailSize);
}

void Sha256Libcrypto(benchmark::State& state)
{
    std::mt19937_64 random(1);
    const QByteArray bytes = randomBytes(random, thumbnailSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(Sha256::of(bytes));
    state.SetBytesProcessed(state.iterations() * thumbnailSize);
}

} // namespace

BENCHMARK(Sha256Qt);
BENCHMARK(Sha256Libcrypto);
BENCHMARK(DailyCopyUnchanged)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RestoreIntoEmptyCatalogue)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
