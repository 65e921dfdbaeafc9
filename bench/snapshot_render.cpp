// Off-screen snapshots and the interactive view of large models.
//
// Thumbnail: a 320-pixel image of a generated 1,000,000- and 4,000,000-triangle binary STL,
// load + render + PNG, each run a whole new process: ours (this program started again with
// --thumbnail) against `f3d --output` of the same file at the same size, under the same
// display. Time is the wall time of the process; peak_MB its maximum resident size (through
// /usr/bin/time, which the benchmark needs). Most of the full mesh's drawing is the software
// rasteriser's vertex stage on one thread (about 150 ms a million triangles) and the kernel
// zeroing the model's pages. A model with more triangles than the image has samples is drawn
// through a stand-in clustered by half-pixel cells (SceneGraph/VertexClustering): 558,855
// triangles for the 4,000,000 here; the 1,000,000 one, its triangles about as large as the
// cells, is drawn whole.
// Interactive: frames of a 100,000-, 1,000,000- and 4,000,000-triangle model in the scene
// view, one orbit step between frames, timed from the step to the frame shown (uploads
// counted: an orbit must not upload again); the first frame's time apart, and the longest
// turn of the GUI thread's event loop meanwhile. Wireframe: the unique
// edges of the 4,000,000 triangles.
// Run under xvfb-run, with --benchmark_enable_random_interleaving=true and repetitions so
// that ours and the peer share the machine's load.
#include "PeakMemory.h"
#include "ThumbnailChild.h"
#include "WaveModel.h"

#include "Formats/ModelFileFormat.h"
#include "Preview/PreviewCamera.h"
#include "Preview/SceneView.h"
#include "Preview/WireframeOverlay.h"
#include "Render/OffscreenRenderer.h"
#include "Services/AppSceneLoading.h"
#include "Services/SceneSnapshotRenderer.h"
#include "Services/ThumbnailGenerator.h"
#include "Text/NumberText.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

std::string self;

// The shared waving grid, written once per size.
QString modelFile(int triangles)
{
    const QString path = folder().filePath(QStringLiteral("wave-%1.stl").arg(triangles));
    if (!QFile::exists(path))
        writeWaveSTL(path, triangles);
    return path;
}

// Runs a program to its end: wall seconds and peak resident MiB, or a negative time on failure
// (its peak unreadable included).
// The peak comes from /usr/bin/time run in between: the maximum resident size a parent reads
// for its own child would start from the parent's, a spawned child sharing its memory until it
// runs the program.
std::pair<double, double> runProcess(const std::vector<std::string>& command)
{
    const QString peakFile = folder().filePath(QStringLiteral("peak.txt"));
    std::vector<std::string> arguments{"/usr/bin/time", "-f", "%M", "-o", peakFile.toStdString()};
    arguments.insert(arguments.end(), command.begin(), command.end());
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {-1, 0};
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {-1, 0};
    QFile peak(peakFile);
    if (!peak.open(QIODevice::ReadOnly))
        return {-1, 0};
    // Kibibytes in decimal digits; anything else is a failure, never a peak of nothing.
    const QByteArray kibibytes = peak.readAll().trimmed();
    const std::optional<qint64> read = NumberText::toInteger<qint64>(std::string_view(kibibytes.constData(), size_t(kibibytes.size())));
    if (!read || *read <= 0)
        return {-1, 0};
    return {seconds, double(*read) / 1024.0};
}

void measureProcess(benchmark::State& state, const std::vector<std::string>& arguments, const QString& output)
{
    double peak = 0;
    for (auto _ : state) {
        QFile::remove(output);
        const auto [seconds, megabytes] = runProcess(arguments);
        if (seconds < 0 || !QFile::exists(output)) {
            state.SkipWithError("the process failed or wrote no image");
            return;
        }
        state.SetIterationTime(seconds);
        peak = std::max(peak, megabytes);
    }
    state.counters["peak_MB"] = peak;
}

void Thumbnail_Ovrane(benchmark::State& state)
{
    const QString input = modelFile(int(state.range(0)));
    const QString output = folder().filePath(QStringLiteral("ours.png"));
    measureProcess(state, {self, "--thumbnail", input.toStdString(), output.toStdString()}, output);
}

void Thumbnail_F3D(benchmark::State& state)
{
    const QString input = modelFile(int(state.range(0)));
    const QString output = folder().filePath(QStringLiteral("f3d.png"));
    measureProcess(state,
                   {"f3d", "--output", output.toStdString(), "--resolution", "320,320", "--no-background",
                    input.toStdString()},
                   output);
}

// The child: one thumbnail as the application makes it, written as PNG by its encoder, then
// exit (see ThumbnailChild).
int thumbnail(int argc, char** argv)
{
    ThumbnailChild::useHeadlessPlatform();
    QGuiApplication app(argc, argv);
    // As the application's snapshot road does: the drawing thread makes its context and
    // programs while the file loads.
    OffscreenRenderer::shared();
    const QString input = QString::fromLocal8Bit(argv[2]);
    auto scene = AppSceneLoading::sharedSceneLoader().loadScene(input, ModelFileFormat::stl);
    if (!scene)
        return 2;
    const auto image = SceneSnapshotRenderer::renderScene(std::move(scene).value(), SceneSnapshotRenderer::thumbnailSize);
    const auto png = image ? ThumbnailGenerator::encodePNG(*image) : std::nullopt;
    if (!png)
        return 3;
    return ThumbnailChild::writeAndEnd(*png, QString::fromLocal8Bit(argv[3]));
}

void InteractiveFrame(benchmark::State& state)
{
    auto scene = AppSceneLoading::sharedSceneLoader().loadScene(modelFile(int(state.range(0))), ModelFileFormat::stl);
    if (!scene) {
        state.SkipWithError("load failed");
        return;
    }
    SceneView view;
    view.resize(800, 600);
    view.show();
    // Turns of the event loop until the view shows a new frame; the longest turn is the
    // longest the GUI thread was kept from anything else.
    double longestTurn = 0;
    auto waitForFrame = [&] {
        bool shown = false;
        const auto connection = QObject::connect(&view, &SceneView::frameRendered, [&] { shown = true; });
        while (!shown) {
            const auto turn = std::chrono::steady_clock::now();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longestTurn = std::max(longestTurn, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - turn).count());
        }
        QObject::disconnect(connection);
    };
    const auto firstStart = std::chrono::steady_clock::now();
    PreviewCamera::installScene(*scene, view, true);
    waitForFrame(); // first frame: uploads (and the driver compiles its programs)
    state.counters["first_frame_ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - firstStart).count();
    state.counters["longest_gui_turn_first_frame_ms"] = longestTurn;
    longestTurn = 0;
    const auto uploads = view.bufferStatistics().uploads;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        PreviewCamera::orbitCamera(view, CameraOrbitDirection::left);
        waitForFrame();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["longest_gui_turn_ms"] = longestTurn;
    state.counters["uploads_after_first_frame"] = double(view.bufferStatistics().uploads - uploads);
    state.counters["triangles"] = double(view.frameStatistics().triangles);
    state.counters["gpu_MB"] = double(view.bufferStatistics().liveBytes) / (1 << 20);
    state.counters["read_in_place_MB"] = double(view.bufferStatistics().pinnedBytes) / (1 << 20);
}

void WireframeEdges_4M(benchmark::State& state)
{
    auto scene = AppSceneLoading::sharedSceneLoader().loadScene(modelFile(4'000'000), ModelFileFormat::stl);
    if (!scene) {
        state.SkipWithError("load failed");
        return;
    }
    const auto collected = WireframeOverlay::collectMeshes(*scene);
    PeakMemory memory;
    std::size_t edges = 0;
    for (auto _ : state) {
        memory.before();
        std::size_t n = 0;
        for (const auto& mesh : collected.indices)
            if (auto data = WireframeOverlay::edgeData(mesh))
                n += data->size() / 8;
        memory.after();
        edges = n;
    }
    memory.report(state);
    state.counters["edges"] = double(edges);
}

} // namespace

BENCHMARK(Thumbnail_Ovrane)->Arg(1'000'000)->Arg(4'000'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Thumbnail_F3D)->Arg(1'000'000)->Arg(4'000'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(InteractiveFrame)->Arg(100'000)->Arg(1'000'000)->Arg(4'000'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(WireframeEdges_4M)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--thumbnail") == 0)
        return thumbnail(argc, argv);
    self = argv[0];
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
