// STL reading against Assimp's STL import (no post-processing) of the same generated file:
// binary at 1,000,000 and 4,000,000 triangles (also against a plain read of the file's bytes)
// and ASCII at 1,000,000 triangles, each under the three memory conditions (MemoryCondition.h). Run
// with --benchmark_enable_random_interleaving=true and some repetitions so that ours and the
// peer share the machine's load.
#include "MemoryCondition.h"
#include "ModelFiles/STLMeshReader.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <memory>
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
    auto read = [&] {
        auto node = STLMeshReader::loadNode(path);
        if (!node)
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(node);
    };
    MemoryCondition::prepare(state, read);
    for (auto _ : state)
        read();
}

void readWithAssimp(benchmark::State& state, const QString& path)
{
    const std::string name = QFile::encodeName(path).toStdString();
    auto read = [&] {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(name, 0);
        if (!scene)
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(scene);
    };
    MemoryCondition::prepare(state, read);
    for (auto _ : state)
        read();
}

// The file's bytes read whole with read(2) into a buffer: a new one each time on fresh (or huge)
// memory, the same one (already faulted in) on warm memory. What no reader of the same bytes can beat.
bool readInto(const std::string& name, char* buffer, std::size_t size)
{
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    ::close(fd);
    return done == size;
}

void BM_OvraneBinarySTL(benchmark::State& state) { readWithOvrane(state, binaryFile(int(state.range(0)))); }
void BM_AssimpBinarySTL(benchmark::State& state) { readWithAssimp(state, binaryFile(int(state.range(0)))); }
void BM_OvraneAsciiSTL(benchmark::State& state) { readWithOvrane(state, asciiFile(int(state.range(0)))); }
void BM_AssimpAsciiSTL(benchmark::State& state) { readWithAssimp(state, asciiFile(int(state.range(0)))); }

void BM_PlainRead(benchmark::State& state)
{
    const QString path = binaryFile(int(state.range(0)));
    const std::string name = QFile::encodeName(path).toStdString();
    const auto size = std::size_t(QFileInfo(path).size());
    const bool warm = MemoryCondition::isWarm(state);
    MemoryCondition::set(MemoryCondition::of(state));
    std::unique_ptr<char[]> kept;
    if (warm) {
        kept.reset(new char[size]);
        readInto(name, kept.get(), size);
    }
    for (auto _ : state) {
        std::unique_ptr<char[]> fresh(warm ? nullptr : new char[size]);
        if (!readInto(name, warm ? kept.get() : fresh.get(), size))
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(warm ? kept.get() : fresh.get());
    }
}

void binarySizes(benchmark::internal::Benchmark* b) { MemoryCondition::bothConditions(b, {1'000'000, 4'000'000}); }
void asciiSizes(benchmark::internal::Benchmark* b) { MemoryCondition::bothConditions(b, {1'000'000}); }

} // namespace

BENCHMARK(BM_OvraneBinarySTL)->Apply(binarySizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpBinarySTL)->Apply(binarySizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Apply(binarySizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OvraneAsciiSTL)->Apply(asciiSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpAsciiSTL)->Apply(asciiSizes)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) { return MemoryCondition::main(argc, argv); }
