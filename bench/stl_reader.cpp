// Binary STL reading against Assimp's STL import (no post-processing) and a plain read of the
// file's bytes, on the same generated file.
#include "Geometry/MeshInspector.h"
#include "ModelFiles/STLMeshReader.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>
#include <fstream>
#include <vector>

namespace {

// A grid surface of about `triangles` triangles: shared corners, like a real mesh.
QString binaryFile(int triangles)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grid-%1.stl").arg(triangles));
    if (QFile::exists(path))
        return path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return path;
    QByteArray header(80, '\0');
    file.write(header);
    const std::uint32_t count = std::uint32_t(triangles);
    file.write(reinterpret_cast<const char*>(&count), 4);
    const int side = 1000;
    QByteArray record(50, '\0');
    for (int t = 0; t < triangles; ++t) {
        const int cell = t / 2, x = cell % side, y = cell / side;
        const float a[3] = {float(x), float(y), 0}, b[3] = {float(x + 1), float(y), 0}, c[3] = {float(x), float(y + 1), 0},
                    d[3] = {float(x + 1), float(y + 1), 0};
        const float* corners[3] = {a, b, c};
        const float* other[3] = {b, d, c};
        for (int k = 0; k < 3; ++k)
            std::memcpy(record.data() + 12 + 12 * k, (t % 2 ? other : corners)[k], 12);
        file.write(record);
    }
    return path;
}

void BM_OvraneBinarySTL(benchmark::State& state)
{
    const QString path = binaryFile(int(state.range(0)));
    for (auto _ : state) {
        auto node = STLMeshReader::loadNode(path);
        benchmark::DoNotOptimize(node);
    }
}

void BM_AssimpBinarySTL(benchmark::State& state)
{
    const QString path = binaryFile(int(state.range(0)));
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(QFile::encodeName(path).toStdString(), 0);
        benchmark::DoNotOptimize(scene);
    }
}

void BM_PlainRead(benchmark::State& state)
{
    const QString path = binaryFile(int(state.range(0)));
    for (auto _ : state) {
        std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
        std::vector<char> bytes(std::size_t(QFileInfo(path).size()));
        in.read(bytes.data(), std::streamsize(bytes.size()));
        benchmark::DoNotOptimize(bytes.data());
    }
}

void BM_InspectionWithTopology(benchmark::State& state)
{
    auto node = STLMeshReader::loadNode(binaryFile(int(state.range(0))));
    for (auto _ : state) {
        auto inspection = MeshInspector::inspect(**node, MeshInspector::withTopology);
        benchmark::DoNotOptimize(inspection);
    }
}

} // namespace

BENCHMARK(BM_OvraneBinarySTL)->Arg(1'000'000)->Arg(4'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpBinarySTL)->Arg(1'000'000)->Arg(4'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Arg(1'000'000)->Arg(4'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InspectionWithTopology)->Arg(4'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
