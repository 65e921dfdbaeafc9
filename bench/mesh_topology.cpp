// Mesh inspection with topology of 4,000,000 triangles (a generated closed torus written as
// binary STL) against ADMesh's library checking the same file's connectivity: stl_open, then
// stl_check_facets_exact and stl_check_facets_nearby, as its repair does before anything else.
// Each is measured from the file (read and check) and for the check alone; the counters give
// the peak resident memory of the process during the measured call ("peak_MB", the high-water
// mark reset before each call) and its resident memory before it ("before_MB"). Run with
// --benchmark_enable_random_interleaving=true and some repetitions so that ours and the peer
// share the machine's load. Our inspection uses every core (ADMesh's check runs on one), so the
// ratio depends on the machine: run it also under `taskset -c 0,1` to see a two-core figure.
// On two cores ours is bound by computation, not by memory: with the scratch already faulted in
// (warm), a profile gives about half of the processor time to the reading (matching and
// quantising corners, and the double-precision measures of each triangle, about a quarter
// each), and the rest to the weld by partition and the counting of edges by range.
// Each runs under the three memory conditions of MemoryCondition.h, each in a process of its own.
// Our inspection keeps its scratch memory (about 100 MB) for the next one, as the application
// does from one model to the next: that is the warm condition's footing, where the peer's heap
// keeps its memory too. On fresh and huge, the kept block is given back after every call, as the
// peer's allocator gives back its large blocks, so both sides fault in new memory each time.
#include "Geometry/MeshInspector.h"
#include "Geometry/MeshVertexKey.h"
#include "ModelFiles/STLMeshReader.h"

#include "MemoryCondition.h"
#include "Memory/ScratchMemory.h"
#include "PeakMemory.h"

#include <admesh/stl.h>
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>

namespace {

// A torus of 2 × columns × rows triangles; corners of neighbouring cells are computed from the
// same indices, so they are bit-identical and the surface is closed.
QString torusFile(int triangles)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("torus-%1.stl").arg(triangles));
    if (QFile::exists(path))
        return path;
    const int rows = 1000, columns = triangles / 2 / rows;
    auto corner = [&](int i, int j, float* out) {
        const double u = 2 * std::numbers::pi * (i % columns) / columns, v = 2 * std::numbers::pi * (j % rows) / rows;
        const double radius = 100 + 30 * std::cos(v);
        out[0] = float(radius * std::cos(u));
        out[1] = float(radius * std::sin(u));
        out[2] = float(30 * std::sin(v));
    };
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return path;
    file.write(QByteArray(80, '\0'));
    const auto count = std::uint32_t(2 * rows * columns);
    file.write(reinterpret_cast<const char*>(&count), 4);
    QByteArray block;
    char record[50] = {};
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) {
            float a[3], b[3], c[3], d[3];
            corner(i, j, a);
            corner(i + 1, j, b);
            corner(i, j + 1, c);
            corner(i + 1, j + 1, d);
            const float* const triangles[2][3] = {{a, b, d}, {a, d, c}};
            for (const auto& triangle : triangles) {
                for (int k = 0; k < 3; ++k)
                    std::memcpy(record + 12 + 12 * k, triangle[k], 12);
                block.append(record, 50);
            }
        }
        if (block.size() > (1 << 24)) {
            file.write(block);
            block.clear();
        }
    }
    file.write(block);
    return path;
}

void checkWithADMesh(stl_file& stl)
{
    stl_check_facets_exact(&stl);
    stl_check_facets_nearby(&stl, float(MeshVertexKey::quantum));
}

void BM_OvraneReadAndInspect(benchmark::State& state)
{
    const QString path = torusFile(int(state.range(0)));
    const bool warm = MemoryCondition::isWarm(state);
    auto read = [&] {
        auto report = STLMeshReader::report(path);
        if (!report || !report->inspection.topology || !report->inspection.topology->isWatertight())
            state.SkipWithError("not a closed mesh");
        benchmark::DoNotOptimize(report);
    };
    ScratchMemory::releaseKept();
    MemoryCondition::prepare(state, read);
    PeakMemory memory;
    for (auto _ : state) {
        memory.before();
        read();
        memory.after();
        if (!warm)
            ScratchMemory::releaseKept();
    }
    memory.report(state);
}

void BM_ADMeshReadAndCheck(benchmark::State& state)
{
    std::string name = QFile::encodeName(torusFile(int(state.range(0)))).toStdString();
    PeakMemory memory;
    auto readAndCheck = [&](bool measured) {
        if (measured)
            memory.before();
        stl_file stl{};
        stl_open(&stl, name.data());
        checkWithADMesh(stl);
        if (measured)
            memory.after();
        if (stl_get_error(&stl) || stl.stats.connected_facets_3_edge != stl.stats.number_of_facets)
            state.SkipWithError("not a closed mesh");
        stl_close(&stl);
    };
    ScratchMemory::releaseKept();
    MemoryCondition::prepare(state, [&] { readAndCheck(false); });
    for (auto _ : state)
        readAndCheck(true);
    memory.report(state);
}

void BM_OvraneInspectOnly(benchmark::State& state)
{
    auto node = STLMeshReader::loadNode(torusFile(int(state.range(0))));
    const bool warm = MemoryCondition::isWarm(state);
    auto inspect = [&] { benchmark::DoNotOptimize(MeshInspector::inspect(**node, MeshInspector::withTopology)); };
    ScratchMemory::releaseKept();
    MemoryCondition::prepare(state, inspect);
    PeakMemory memory;
    for (auto _ : state) {
        memory.before();
        inspect();
        memory.after();
        if (!warm) {
            state.PauseTiming();
            ScratchMemory::releaseKept();
            state.ResumeTiming();
        }
    }
    memory.report(state);
}

void BM_ADMeshCheckOnly(benchmark::State& state)
{
    std::string name = QFile::encodeName(torusFile(int(state.range(0)))).toStdString();
    ScratchMemory::releaseKept();
    MemoryCondition::prepare(state, [&] {
        stl_file stl{};
        stl_open(&stl, name.data());
        checkWithADMesh(stl);
        stl_close(&stl);
    });
    PeakMemory memory;
    for (auto _ : state) {
        state.PauseTiming();
        stl_file stl{};
        stl_open(&stl, name.data());
        state.ResumeTiming();
        memory.before();
        checkWithADMesh(stl);
        memory.after();
        state.PauseTiming();
        stl_close(&stl);
        state.ResumeTiming();
    }
    memory.report(state);
}

void sizes(benchmark::internal::Benchmark* b) { MemoryCondition::bothConditions(b, {4'000'000}); }

} // namespace

BENCHMARK(BM_OvraneReadAndInspect)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ADMeshReadAndCheck)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OvraneInspectOnly)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ADMeshCheckOnly)->Apply(sizes)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) { return MemoryCondition::main(argc, argv); }
