// The quick preview program against the application's readers and against f3d, on generated
// 1,000,000-triangle files (a binary STL and a 3MF package):
//  - BM_QuickPreviewAnalyze: what `ovrane-preview --analyze` does in process (read, analyse);
//  - BM_ApplicationReadAndMeasure: the application's shared scene loader and its mesh
//    measures without topology, on the same files;
//  - BM_QuickPreviewFirstFrame / BM_F3DFirstFrame: whole processes, from start to the first
//    frame of the model written as a PNG (`ovrane-preview --png`, `f3d --output`), under the
//    same display. Run under xvfb-run; f3d is installed by hand for this benchmark only.
// Run with --benchmark_enable_random_interleaving=true and repetitions so that every side
// shares the machine's load alike.
#include "Formats/ModelFileFormat.h"
#include "Geometry/MeshInspector.h"
#include "Preview/ModelImporter.h"
#include "Services/AppSceneLoading.h"

// The preview tests' small ZIP writer makes the package.
#include "../tests/OvraneQuickLook/Readers/ZipWriter.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

extern char** environ;

namespace {

constexpr int side = 707; // 2 × 707² = 999,698 triangles

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

float height(int x, int y)
{
    return std::sin(float(x + y) * 0.05f) * 20;
}

QString stlFile()
{
    const QString path = folder().filePath("grid.stl");
    if (QFile::exists(path))
        return path;
    QByteArray data(80, '\0');
    const uint32_t count = 2 * side * side;
    data.append(reinterpret_cast<const char*>(&count), 4);
    data.reserve(84 + qsizetype(count) * 50);
    char record[50] = {};
    auto corner = [&](int k, int x, int y) {
        const float v[3] = {float(x) * 0.3f, float(y) * 0.3f, height(x, y)};
        std::memcpy(record + 12 + 12 * k, v, 12);
    };
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            corner(0, x, y), corner(1, x + 1, y), corner(2, x, y + 1);
            data.append(record, 50);
            corner(0, x + 1, y), corner(1, x + 1, y + 1), corner(2, x, y + 1);
            data.append(record, 50);
        }
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(data);
    return path;
}

QString threeMFFile()
{
    const QString path = folder().filePath("grid.3mf");
    if (QFile::exists(path))
        return path;
    std::string model = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"millimeter\" "
                        "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\"><resources>"
                        "<object id=\"1\" type=\"model\"><mesh><vertices>\n";
    char number[32];
    auto append = [&](float v) { model.append(number, std::to_chars(number, number + 32, v, std::chars_format::fixed, 4).ptr); };
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x) {
            model += "<vertex x=\"", append(float(x) * 0.3f), model += "\" y=\"", append(float(y) * 0.3f);
            model += "\" z=\"", append(height(x, y)), model += "\"/>\n";
        }
    model += "</vertices><triangles>\n";
    auto at = [](int x, int y) { return std::to_string(y * (side + 1) + x); };
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            model += "<triangle v1=\"" + at(x, y) + "\" v2=\"" + at(x + 1, y) + "\" v3=\"" + at(x, y + 1) + "\"/>\n";
            model += "<triangle v1=\"" + at(x + 1, y) + "\" v2=\"" + at(x + 1, y + 1) + "\" v3=\"" + at(x, y + 1) + "\"/>\n";
        }
    model += "</triangles></mesh></object></resources><build><item objectid=\"1\"/></build></model>\n";

    const QByteArray out = ZipWriter::write({{"3D/3dmodel.model", QByteArray::fromStdString(model), 8}});
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(out);
    return path;
}

QString fileFor(int which)
{
    return which == 0 ? stlFile() : threeMFFile();
}

void BM_QuickPreviewAnalyze(benchmark::State& state)
{
    const QString path = fileFor(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(OvraneQuickLook::ModelImporter::importModel(path, {}, false));
}

void BM_ApplicationReadAndMeasure(benchmark::State& state)
{
    const QString path = fileFor(int(state.range(0)));
    const ModelFileFormat format = state.range(0) == 0 ? ModelFileFormat::stl : ModelFileFormat::threeMF;
    for (auto _ : state) {
        auto parts = AppSceneLoading::sharedSceneLoader().loadParts(path, format);
        if (!parts)
            std::abort();
        benchmark::DoNotOptimize(MeshInspector::inspect(*parts, MeshInspector::withoutTopology));
    }
}

// Runs a whole program and waits for it; false when it could not start or failed.
bool runProcess(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string previewProgram()
{
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "ovrane-preview").string();
}

void BM_QuickPreviewFirstFrame(benchmark::State& state)
{
    const std::string path = fileFor(int(state.range(0))).toStdString();
    const std::string output = folder().filePath("ours.png").toStdString();
    for (auto _ : state)
        if (!runProcess({previewProgram(), "--png", output, path}))
            state.SkipWithError("ovrane-preview failed");
}

void BM_F3DFirstFrame(benchmark::State& state)
{
    const std::string path = fileFor(int(state.range(0))).toStdString();
    const std::string output = folder().filePath("f3d.png").toStdString();
    for (auto _ : state)
        if (!runProcess({"f3d", "--resolution=716,700", "--output=" + output, path}))
            state.SkipWithError("f3d failed or is not installed");
}

} // namespace

BENCHMARK(BM_QuickPreviewAnalyze)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplicationReadAndMeasure)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickPreviewFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_F3DFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
