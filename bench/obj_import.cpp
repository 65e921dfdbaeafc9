// Import of a 1,000,000-triangle OBJ file through the model importer (Assimp, triangulated,
// converted to the scene graph) next to a plain read of the same file's bytes, on fresh and on
// warm memory (MemoryCondition.h; the plain read maps the file and allocates nothing).
#include "Files/MappedFile.h"
#include "MemoryCondition.h"
#include "ModelIO/ModelImporter.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>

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

void BM_ModelImporterOBJ(benchmark::State& state)
{
    const QString path = objFile();
    auto import = [&] {
        auto asset = ModelImporter::importFile(path);
        if (!asset || asset->triangleCount != 1'000'000)
            state.SkipWithError("import failed");
        benchmark::DoNotOptimize(asset);
    };
    MemoryCondition::prepare(state, import);
    for (auto _ : state)
        import();
}

void BM_PlainReadOBJ(benchmark::State& state)
{
    const QString path = objFile();
    MemoryCondition::set(MemoryCondition::isWarm(state));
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
BENCHMARK(BM_ModelImporterOBJ)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
