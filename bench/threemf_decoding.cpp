// 3MF decoding (package check, model parts inflated in memory, parse, placement and
// flat-shaded scene geometry) against Assimp's 3MF import (no post-processing) of the same
// generated packages: one the size of the 3MF consortium's cube_gears sample (17 objects, about 26,000
// triangles) and one of 1,000,000 triangles. grown_MB is the most one decoding added to the
// resident memory of the process (peak_MB its high-water mark). Each under the three
// memory conditions (MemoryCondition.h, each its own process). Run with --benchmark_enable_random_interleaving=true and some
// repetitions. BM_ModelPartParse compares the parser's two roads on the large part.
#include "ThreeMF/ThreeMFDecoder.h"
#include "ThreeMF/ThreeMFGeometry.h"
#include "ThreeMF/ThreeMFModelParser.h"

#include "MemoryCondition.h"
#include "PeakMemory.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include <zip.h>

namespace {

void appendNumber(std::string& out, float value)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4).ptr;
    out.append(buffer, end);
}

// A wavy grid of side × side cells (2 triangles each) as one mesh object.
void appendGridObject(std::string& out, int id, int side, float offset)
{
    out += "<object id=\"" + std::to_string(id) + "\" type=\"model\" name=\"Grille " + std::to_string(id) + "\"><mesh><vertices>\n";
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x) {
            out += "<vertex x=\"";
            appendNumber(out, float(x) * 0.37f + offset);
            out += "\" y=\"";
            appendNumber(out, float(y) * 0.37f);
            out += "\" z=\"";
            appendNumber(out, std::sin(float(x + y) * 0.1f) * 3);
            out += "\"/>\n";
        }
    out += "</vertices><triangles>\n";
    const auto at = [side](int x, int y) { return std::to_string(y * (side + 1) + x); };
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            out += "<triangle v1=\"" + at(x, y) + "\" v2=\"" + at(x + 1, y) + "\" v3=\"" + at(x, y + 1) + "\"/>\n";
            out += "<triangle v1=\"" + at(x + 1, y) + "\" v2=\"" + at(x + 1, y + 1) + "\" v3=\"" + at(x, y + 1) + "\"/>\n";
        }
    out += "</triangles></mesh></object>\n";
}

// The main model part of objects grids of side × side cells.
std::string modelText(int objects, int side)
{
    std::string model = R"(<?xml version="1.0" encoding="UTF-8"?>
<model unit="millimeter" xml:lang="en-US" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02"><resources>
)";
    for (int i = 1; i <= objects; ++i)
        appendGridObject(model, i, side, float(i) * 40);
    model += "</resources><build>";
    for (int i = 1; i <= objects; ++i)
        model += "<item objectid=\"" + std::to_string(i) + "\"/>";
    model += "</build></model>\n";
    return model;
}

QString package(int objects, int side)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench-%1x%2.3mf").arg(objects).arg(side));
    if (QFile::exists(path))
        return path;
    const std::string model = modelText(objects, side);
    static const std::string contentTypes = R"(<?xml version="1.0" encoding="UTF-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="model" ContentType="application/vnd.ms-package.3dmanufacturing-3dmodel+xml"/></Types>)";
    static const std::string rels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Target="/3D/3dmodel.model" Id="rel0" Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/></Relationships>)";
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [name, data] : {std::pair{"[Content_Types].xml", &contentTypes}, {"_rels/.rels", &rels}, {"3D/3dmodel.model", &model}})
        zip_file_add(archive, name, zip_source_buffer(archive, data->data(), data->size(), 0), 0);
    zip_close(archive);
    return path;
}

// The cube_gears-sized package, or the 1,000,000-triangle one.
QString packageFor(int which)
{
    return which == 0 ? package(17, 27) : package(1, 707);
}

void decodeWithOvrane(const QString& path)
{
    auto meshes = ThreeMFDecoding::decodeMeshes(path, {});
    if (!meshes)
        std::abort();
    for (const ThreeMFMesh& mesh : *meshes)
        benchmark::DoNotOptimize(ThreeMFGeometry::makeThreeMFGeometry(mesh.positions, mesh.indices, mesh.materialGroups));
}

void importWithAssimp(const QString& path)
{
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(QFile::encodeName(path).constData(), 0);
    if (!scene || scene->mNumMeshes == 0)
        std::abort();
    benchmark::DoNotOptimize(scene);
}

void BM_Ovrane3MF(benchmark::State& state)
{
    const QString path = packageFor(int(state.range(0)));
    MemoryCondition::prepare(state, [&] { decodeWithOvrane(path); });
    PeakMemory memory;
    for (auto _ : state) {
        memory.before();
        decodeWithOvrane(path);
        memory.after();
    }
    memory.report(state);
}

void BM_Assimp3MF(benchmark::State& state)
{
    const QString path = packageFor(int(state.range(0)));
    MemoryCondition::prepare(state, [&] { importWithAssimp(path); });
    PeakMemory memory;
    for (auto _ : state) {
        memory.before();
        importWithAssimp(path);
        memory.after();
    }
    memory.report(state);
}

// The parse alone of the 1,000,000-triangle model part, on each road: argument 0 reads it in
// one pass, 1 cuts its meshes out and reads them on the idle threads of the pool.
void BM_ModelPartParse(benchmark::State& state)
{
    static const std::string model = modelText(1, 707);
    const QByteArrayView bytes(model.data(), qsizetype(model.size()));
    const std::size_t parallelFrom = state.range(0) == 0 ? std::numeric_limits<std::size_t>::max()
                                                         : ThreeMFModelParser::parallelParseBytes;
    for (auto _ : state) {
        auto parsed = ThreeMFModelParser::parse(bytes, std::make_shared<ThreeMFGeometryBudget>(10'000'000, 10'000'000, 1'000'000),
                                                      CancellationToken::none(), parallelFrom);
        if (!parsed)
            std::abort();
        benchmark::DoNotOptimize(parsed);
    }
}

} // namespace

BENCHMARK(BM_ModelPartParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// First argument 0: cube_gears-sized; 1: 1,000,000 triangles. Second: the memory condition.
void packages(benchmark::internal::Benchmark* b) { MemoryCondition::bothConditions(b, {0, 1}); }

BENCHMARK(BM_Ovrane3MF)->Apply(packages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Assimp3MF)->Apply(packages)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return MemoryCondition::main(argc, argv, [](int count, char** arguments) {
        QCoreApplication app(count, arguments);
        benchmark::Initialize(&count, arguments);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    });
}
