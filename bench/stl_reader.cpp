// STL reading against Assimp's STL import (no post-processing) of the same generated file:
// binary at 1,000,000 and 4,000,000 triangles (also against a plain read of the file's bytes)
// and ASCII at 1,000,000 triangles. Run with --benchmark_enable_random_interleaving=true and
// some repetitions so that ours and the peer share the machine's load.
#include "ModelFiles/STLMeshReader.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <charconv>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int gridSide = 1000;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// The corners of triangle t of a grid surface: shared corners, like a real mesh.
void gridTriangle(int t, float corners[9])
{
    const int cell = t / 2, x = cell % gridSide, y = cell / gridSide;
    const float a[3] = {float(x), float(y), 0}, b[3] = {float(x + 1), float(y), 0}, c[3] = {float(x), float(y + 1), 0},
                d[3] = {float(x + 1), float(y + 1), 0};
    const float* first[3] = {a, b, c};
    const float* second[3] = {b, d, c};
    for (int k = 0; k < 3; ++k)
        std::memcpy(corners + 3 * k, (t % 2 ? second : first)[k], 12);
}

QString binaryFile(int triangles)
{
    const QString path = folder().filePath(QStringLiteral("grid-%1.stl").arg(triangles));
    if (QFile::exists(path))
        return path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return path;
    file.write(QByteArray(80, '\0'));
    const std::uint32_t count = std::uint32_t(triangles);
    file.write(reinterpret_cast<const char*>(&count), 4);
    QByteArray record(50, '\0');
    for (int t = 0; t < triangles; ++t) {
        float corners[9];
        gridTriangle(t, corners);
        std::memcpy(record.data() + 12, corners, 36);
        file.write(record);
    }
    return path;
}

// The same grid as ASCII, numbers written the way exporters usually write them
// ("1.234500e+02"), scaled so they are not all integers.
QString asciiFile(int triangles)
{
    const QString path = folder().filePath(QStringLiteral("grid-%1-ascii.stl").arg(triangles));
    if (QFile::exists(path))
        return path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return path;
    std::string text = "solid grid\n";
    auto number = [&text](float value) {
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 6).ptr;
        text.append(buffer, end);
    };
    for (int t = 0; t < triangles; ++t) {
        float corners[9];
        gridTriangle(t, corners);
        text += "  facet normal 0.000000e+00 0.000000e+00 1.000000e+00\n    outer loop\n";
        for (int k = 0; k < 3; ++k) {
            text += "      vertex ";
            for (int c = 0; c < 3; ++c) {
                number(corners[3 * k + c] * 0.37f);
                text += c < 2 ? ' ' : '\n';
            }
        }
        text += "    endloop\n  endfacet\n";
        if (text.size() > (1 << 24)) {
            file.write(text.data(), qint64(text.size()));
            text.clear();
        }
    }
    text += "endsolid grid\n";
    file.write(text.data(), qint64(text.size()));
    return path;
}

void readWithOvrane(benchmark::State& state, const QString& path)
{
    for (auto _ : state) {
        auto node = STLMeshReader::loadNode(path);
        if (!node)
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(node);
    }
}

void readWithAssimp(benchmark::State& state, const QString& path)
{
    const std::string name = QFile::encodeName(path).toStdString();
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(name, 0);
        if (!scene)
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(scene);
    }
}

void BM_OvraneBinarySTL(benchmark::State& state) { readWithOvrane(state, binaryFile(int(state.range(0)))); }
void BM_AssimpBinarySTL(benchmark::State& state) { readWithAssimp(state, binaryFile(int(state.range(0)))); }
void BM_OvraneAsciiSTL(benchmark::State& state) { readWithOvrane(state, asciiFile(int(state.range(0)))); }
void BM_AssimpAsciiSTL(benchmark::State& state) { readWithAssimp(state, asciiFile(int(state.range(0)))); }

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

} // namespace

BENCHMARK(BM_OvraneBinarySTL)->Arg(1'000'000)->Arg(4'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpBinarySTL)->Arg(1'000'000)->Arg(4'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Arg(1'000'000)->Arg(4'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OvraneAsciiSTL)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpAsciiSTL)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
