// The import engine against the tools a user would otherwise reach for, on one generated tree
// in one run (same page cache for both: each side runs warm, after the tree was written):
// - the folder scan (walk, status, bookmark of every model file) against `find -type f` printing
//   each file's size and date (so it reads every file's status too), over 2,000 folders and
//   100,000 files with hidden entries, a symbolic-link loop and a folder without permission;
// - the import of 10,000 files into a new store file (records, bookmarks, one save), with the
//   longest time the GUI thread went without handling events;
// - the export of 1,000 objects against `cp` of the same files into one folder.
#include "Defaults/UserDefaults.h"
#include "FileAccess/DeviceFileAccess.h"
#include "ImportExport/FolderScan.h"
#include "ImportExport/ImportManager.h"
#include "ImportExport/LibraryExporter.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Store/CatalogSchema.h"
#include "Store/Library.h"
#include "Store/Object3D.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int folderCount = 2000;
constexpr int filesPerFolder = 50; // 100,000 files

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// The tree, made once per process: 40 groups of 50 folders of 50 files (mostly STL, some OBJ
// and text), a hidden file and a hidden folder in every group, a link back to the root and a
// folder without permission.
struct Tree {
    QTemporaryDir dir;
    QString root;
    QString importRoot; // 200 folders, 10,000 files
    Tree()
    {
        root = dir.filePath("tree");
        const QByteArray bytes(200, 's');
        for (int f = 0; f < folderCount; ++f) {
            const QString folder = QStringLiteral("%1/g%2/f%3").arg(root).arg(f / 50).arg(f);
            QDir().mkpath(folder);
            for (int i = 0; i < filesPerFolder; ++i) {
                const char* extension = i % 10 == 8 ? "obj" : i % 10 == 9 ? "txt" : "stl";
                writeFile(QStringLiteral("%1/part%2.%3").arg(folder).arg(i).arg(QLatin1String(extension)), bytes);
            }
            if (f % 50 == 0) {
                writeFile(QStringLiteral("%1/g%2/.hidden.stl").arg(root).arg(f / 50), bytes);
                QDir().mkpath(QStringLiteral("%1/g%2/.cache").arg(root).arg(f / 50));
            }
        }
        ::symlink(QFile::encodeName(root).constData(), QFile::encodeName(root + "/g0/loop").constData());
        QDir().mkpath(root + "/g1/locked");
        ::chmod(QFile::encodeName(root + "/g1/locked").constData(), 0);
        // The import's share: 200 folders of 50 files, all STL.
        importRoot = dir.filePath("import");
        for (int f = 0; f < 200; ++f) {
            const QString folder = QStringLiteral("%1/f%2").arg(importRoot).arg(f);
            QDir().mkpath(folder);
            for (int i = 0; i < filesPerFolder; ++i)
                writeFile(QStringLiteral("%1/part%2.stl").arg(folder).arg(i), bytes);
        }
    }
    ~Tree() { ::chmod(QFile::encodeName(root + "/g1/locked").constData(), 0755); }
};

Tree& tree()
{
    static Tree instance;
    return instance;
}

template <class T>
T await(QFuture<T> future, qint64* longestStall = nullptr)
{
    QElapsedTimer sinceLast;
    sinceLast.start();
    while (!future.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (longestStall)
            *longestStall = std::max(*longestStall, sinceLast.restart());
    }
    return future.result();
}

void BM_ScanFolder(benchmark::State& state)
{
    const QSet<QString> all = ImportManager::enabledExtensions(UserDefaults(QStringLiteral("BenchFolderImport")));
    std::size_t found = 0;
    for (auto _ : state) {
        auto result = FolderScan::scan(tree().root, all);
        found = result ? result->files.size() : 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["files"] = double(found);
}
BENCHMARK(BM_ScanFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindWithStat(benchmark::State& state)
{
    for (auto _ : state) {
        QProcess find;
        find.setStandardOutputFile(QProcess::nullDevice());
        find.start(QStringLiteral("find"), {tree().root, "-type", "f", "-printf", "%s %T@ %p\\n"});
        find.waitForFinished(-1);
    }
}
BENCHMARK(BM_FindWithStat)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Import10000Files(benchmark::State& state)
{
    UserDefaults defaults(QStringLiteral("BenchFolderImport"));
    DeviceFileAccess deviceFiles(std::nullopt);
    qint64 longestStall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir storeFolder;
        auto container = ModelContainer::open(CatalogSchema::schema(), StoreConfiguration::file(storeFolder.filePath("default.store")));
        if (!container) {
            state.SkipWithError("no store");
            return;
        }
        CatalogAccess access{&(*container)->mainContext(), &deviceFiles, &defaults};
        state.ResumeTiming();
        auto result = await(ImportManager::importFolder(tree().importRoot, access), &longestStall);
        if (!result || result->objects.size() != 10000)
            state.SkipWithError("import failed");
    }
    state.counters["longestGuiStallMs"] = double(longestStall);
}
BENCHMARK(BM_Import10000Files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// 1,000 objects of 64 KiB each.
struct ExportSet {
    QTemporaryDir dir;
    std::unique_ptr<ModelContainer> container;
    DeviceFileAccess deviceFiles{std::nullopt};
    UserDefaults defaults{QStringLiteral("BenchFolderImport")};
    Library* library = nullptr;
    QStringList files;
    ExportSet()
    {
        const QByteArray bytes(64 * 1024, 'x');
        for (int i = 0; i < 1000; ++i) {
            files.append(dir.filePath(QStringLiteral("models/m%1.stl").arg(i)));
            QDir().mkpath(dir.filePath("models"));
            writeFile(files.last(), bytes);
        }
        auto opened = ModelContainer::open(CatalogSchema::schema(), StoreConfiguration::file(dir.filePath("s.store")));
        container = std::move(opened.value());
        CatalogAccess access{&container->mainContext(), &deviceFiles, &defaults};
        auto imported = await(ImportManager::importFolder(dir.filePath("models"), access));
        library = new Library("Bench", "books.vertical.fill");
        container->mainContext().insert(library);
        library->setObjects(imported->objects);
    }
};

ExportSet& exportSet()
{
    static ExportSet instance;
    return instance;
}

void BM_Export1000Objects(benchmark::State& state)
{
    ExportSet& set = exportSet();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir destination;
        state.ResumeTiming();
        auto result = await(LibraryExporter::exportLibraries({set.library}, destination.filePath("out"), set.deviceFiles));
        if (!result)
            state.SkipWithError("export failed");
        state.PauseTiming(); // the folder's removal is not part of either side
        destination.remove();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Export1000Objects)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyWithCp(benchmark::State& state)
{
    ExportSet& set = exportSet();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir destination;
        QDir().mkpath(destination.filePath("out/Files"));
        state.ResumeTiming();
        QProcess cp;
        cp.start(QStringLiteral("cp"), QStringList{"-t", destination.filePath("out/Files")} + set.files);
        cp.waitForFinished(-1);
        state.PauseTiming();
        destination.remove();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CopyWithCp)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    tree(); // written before any measure
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
