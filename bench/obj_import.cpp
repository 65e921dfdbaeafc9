// Import of a 1,000,000-triangle OBJ file through the model importer (Assimp, triangulated,
// converted to the scene graph) in its worker process, against the same import in this process
// (the worker's own road), next to a plain read of the same file's bytes, under each memory
// condition (MemoryCondition.h, each its own process). A worker is always a fresh process whose memory is faulted in as
// it parses; the condition sets the footing of this process (the in-process import, and the
// buffers the worker's reply lands in). And the start of a worker alone: a one-triangle file
// through a worker that was started ahead (the importer's spare, given time to load), and
// through one started for the call, against the same read in this process.
#include "Files/MappedFile.h"
#include "MemoryCondition.h"
#include "ModelIO/ImportWorker.h"
#include "ModelIO/ModelImporter.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <string>
#include <thread>

namespace {

// A grid of 500 × 1000 quads (1,000,000 triangles once triangulated) over shared corners.
QString objFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("grille.obj"));
        const int columns = 500, rows = 1000;
        std::string text;
        for (int y = 0; y <= rows; ++y)
            for (int x = 0; x <= columns; ++x)
                text += "v " + std::to_string(x * 0.1) + ' ' + std::to_string(y * 0.1) + ' ' +
                        std::to_string(((x * 7 + y * 13) % 100) * 0.013) + '\n';
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x) {
                const int a = y * (columns + 1) + x + 1, b = a + 1, c = a + columns + 1, d = c + 1;
                text += "f " + std::to_string(a) + ' ' + std::to_string(b) + ' ' + std::to_string(d) + ' ' + std::to_string(c) + '\n';
            }
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(text.data(), qint64(text.size()));
        return file;
    }();
    return path;
}

// One triangle in the format whose reader does the least work of its own.
QString tinyFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("triangle.off"));
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write("OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
        return file;
    }();
    return path;
}

enum class Footing { memoryCondition, letTheSpareLoad, asItIs };

template <auto import>
void importEach(benchmark::State& state, const QString& path, std::int64_t triangles, Footing footing,
                const ModelImporter::Options& options = {})
{
    auto once = [&] {
        auto asset = import(path, options);
        if (!asset || asset->triangleCount != triangles)
            state.SkipWithError("import failed");
        benchmark::DoNotOptimize(asset);
    };
    if (footing == Footing::memoryCondition)
        MemoryCondition::prepare(state, once);
    for (auto _ : state) {
        if (footing == Footing::letTheSpareLoad) {
            state.PauseTiming();
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            state.ResumeTiming();
        }
        once();
    }
}

void BM_ModelImporterOBJ(benchmark::State& state)
{
    importEach<ModelImporter::importFile>(state, objFile(), 1'000'000, Footing::memoryCondition);
}

void BM_InProcessOBJ(benchmark::State& state)
{
    importEach<ModelImporter::importFileInThisProcess>(state, objFile(), 1'000'000, Footing::memoryCondition);
}

void BM_WorkerStart(benchmark::State& state)
{
    importEach<ModelImporter::importFile>(state, tinyFile(), 1, Footing::letTheSpareLoad);
}

void BM_WorkerColdStart(benchmark::State& state)
{
    ModelImporter::Options options;
    options.workerProgram = ImportWorker::defaultProgram(); // named: no spare, a process per call
    importEach<ModelImporter::importFile>(state, tinyFile(), 1, Footing::asItIs, options);
}

void BM_InProcessTinyFile(benchmark::State& state)
{
    importEach<ModelImporter::importFileInThisProcess>(state, tinyFile(), 1, Footing::asItIs);
}

void BM_PlainReadOBJ(benchmark::State& state)
{
    const QString path = objFile();
    MemoryCondition::set(MemoryCondition::of(state));
    for (auto _ : state) {
        auto file = MappedFile::open(path);
        std::size_t lines = 0;
        for (const std::byte b : file->bytes())
            lines += b == std::byte('\n');
        benchmark::DoNotOptimize(lines);
    }
}

} // namespace

void sizes(benchmark::internal::Benchmark* b) { MemoryCondition::bothConditions(b, {1'000'000}); }

BENCHMARK(BM_PlainReadOBJ)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InProcessOBJ)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ModelImporterOBJ)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_InProcessTinyFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkerStart)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_WorkerColdStart)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) { return MemoryCondition::main(argc, argv); }
