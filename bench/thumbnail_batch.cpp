// Thumbnails of a batch of 100 mixed model files: 40 binary STL, 20 3MF packages with their
// own preview image, 20 without one and 20 GLB (glTF), from 2,000 to 80,000 triangles.
//
// Whole process for whole process, on the 60 files both sides open (the STL and GLB files; the
// peer opens no 3MF): for each file one process started, its thumbnail made at 320 pixels and
// written as PNG, then ended, one file after another.
//  - ours: this program started again with --thumbnail, which makes the image through the
//    catalogue's own road (ThumbnailGenerator::makeThumbnail), writes it and ends at once;
//  - peer: `f3d --output` at 320 × 320 without background.
// In process, apart (no peer): the catalogue's road for every file of the batch (3MF included,
// half of them taking the package's own image) and for the 60 the peer opens, asked at once as
// a grid coming into view asks, in this process with its renderer warmed, until the last PNG
// arrives.
// Both read files from the page cache (one untimed pass of each warms it); every figure counts
// the thumbnails made. Run under xvfb-run, with --benchmark_enable_random_interleaving=true and
// repetitions.
#include "ThumbnailChild.h"
#include "Bookmarks/Bookmark.h"
#include "Services/ThumbnailGenerator.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <zip.h>

#include <chrono>
#include <thread>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

struct Grid {
    std::vector<float> positions; // x y z per vertex
    std::vector<std::uint32_t> indices;
};

// A waving grid of n × n cells (2 n² triangles), shaped by the seed.
Grid grid(int n, int seed)
{
    Grid g;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            g.positions.push_back(float(x));
            g.positions.push_back(float(y));
            g.positions.push_back(float(6 * std::sin(x * 0.05 + seed) * std::cos(y * 0.04)));
        }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const auto a = std::uint32_t(y * (n + 1) + x), b = a + 1, c = a + std::uint32_t(n + 1), d = c + 1;
            g.indices.insert(g.indices.end(), {a, b, c, b, d, c});
        }
    return g;
}

QByteArray stl(const Grid& g)
{
    QByteArray bytes(80, '\0');
    const auto count = std::uint32_t(g.indices.size() / 3);
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    for (std::size_t t = 0; t < g.indices.size(); t += 3) {
        bytes.append(12, '\0');
        for (int k = 0; k < 3; ++k)
            bytes.append(reinterpret_cast<const char*>(&g.positions[g.indices[t + std::size_t(k)] * 3]), 12);
        bytes.append(2, '\0');
    }
    return bytes;
}

QByteArray glb(const Grid& g)
{
    QByteArray bin(reinterpret_cast<const char*>(g.positions.data()), qsizetype(g.positions.size() * 4));
    const auto positionBytes = bin.size();
    bin.append(reinterpret_cast<const char*>(g.indices.data()), qsizetype(g.indices.size() * 4));
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (std::size_t i = 0; i < g.positions.size(); ++i) {
        lo[i % 3] = std::min(lo[i % 3], g.positions[i]);
        hi[i % 3] = std::max(hi[i % 3], g.positions[i]);
    }
    const QJsonObject json{
        {"asset", QJsonObject{{"version", "2.0"}}},
        {"scene", 0},
        {"scenes", QJsonArray{QJsonObject{{"nodes", QJsonArray{0}}}}},
        {"nodes", QJsonArray{QJsonObject{{"mesh", 0}}}},
        {"meshes", QJsonArray{QJsonObject{{"primitives", QJsonArray{QJsonObject{
                                                             {"attributes", QJsonObject{{"POSITION", 0}}}, {"indices", 1}}}}}}},
        {"buffers", QJsonArray{QJsonObject{{"byteLength", bin.size()}}}},
        {"bufferViews", QJsonArray{QJsonObject{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", positionBytes}, {"target", 34962}},
                                   QJsonObject{{"buffer", 0}, {"byteOffset", positionBytes},
                                               {"byteLength", bin.size() - positionBytes}, {"target", 34963}}}},
        {"accessors", QJsonArray{QJsonObject{{"bufferView", 0}, {"componentType", 5126}, {"count", qint64(g.positions.size() / 3)},
                                             {"type", "VEC3"}, {"min", QJsonArray{lo[0], lo[1], lo[2]}},
                                             {"max", QJsonArray{hi[0], hi[1], hi[2]}}},
                                 QJsonObject{{"bufferView", 1}, {"componentType", 5125}, {"count", qint64(g.indices.size())},
                                             {"type", "SCALAR"}}}},
    };
    QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
    while (text.size() % 4)
        text.append(' ');
    auto put32 = [](QByteArray& out, std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    QByteArray out;
    put32(out, 0x46546C67);
    put32(out, 2);
    put32(out, std::uint32_t(12 + 8 + text.size() + 8 + bin.size()));
    put32(out, std::uint32_t(text.size()));
    put32(out, 0x4E4F534A);
    out.append(text);
    put32(out, std::uint32_t(bin.size()));
    put32(out, 0x004E4942);
    out.append(bin);
    return out;
}

QByteArray modelXML(const Grid& g)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"millimeter\" xmlns=\"http://schemas.microsoft.com/"
                     "3dmanufacturing/core/2015/02\"><resources><object id=\"1\" type=\"model\"><mesh><vertices>";
    for (std::size_t i = 0; i < g.positions.size(); i += 3)
        xml += "<vertex x=\"" + QByteArray::number(g.positions[i]) + "\" y=\"" + QByteArray::number(g.positions[i + 1])
            + "\" z=\"" + QByteArray::number(g.positions[i + 2]) + "\"/>";
    xml += "</vertices><triangles>";
    for (std::size_t t = 0; t < g.indices.size(); t += 3)
        xml += "<triangle v1=\"" + QByteArray::number(g.indices[t]) + "\" v2=\"" + QByteArray::number(g.indices[t + 1])
            + "\" v3=\"" + QByteArray::number(g.indices[t + 2]) + "\"/>";
    xml += "</triangles></mesh></object></resources><build><item objectid=\"1\"/></build></model>";
    return xml;
}

// A slicer-sized preview image (512 × 512 PNG).
QByteArray previewPNG(int seed)
{
    QImage image(512, 512, QImage::Format_ARGB32);
    image.fill(QColor::fromHsv(seed * 17 % 360, 180, 220));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool writeThreeMF(const QString& path, const Grid& g, const std::optional<QByteArray>& image)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    const QByteArray model = modelXML(g);
    zip_file_add(archive, "3D/3dmodel.model", zip_source_buffer(archive, model.constData(), zip_uint64_t(model.size()), 0), 0);
    if (image)
        zip_file_add(archive, "Metadata/thumbnail.png", zip_source_buffer(archive, image->constData(), zip_uint64_t(image->size()), 0), 0);
    return zip_close(archive) == 0;
}

struct Batch {
    QTemporaryDir dir;
    struct File {
        QString path;
        ModelFileFormat format;
        QByteArray bookmark;
    };
    std::vector<File> files;
    qint64 triangles = 0;

    Batch()
    {
        auto add = [this](const QString& name, ModelFileFormat format, const QByteArray& bytes, const Grid& g) {
            const QString path = dir.filePath(name);
            if (!bytes.isNull()) {
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly))
                    return;
                file.write(bytes);
            }
            triangles += qint64(g.indices.size() / 3);
            files.push_back({path, format, Bookmark::create(QUrl::fromLocalFile(path)).value()});
        };
        for (int i = 0; i < 40; ++i) { // 2,000 to 80,000 triangles
            const Grid g = grid(32 + i * 5, i);
            add(QStringLiteral("modele-%1.stl").arg(i), ModelFileFormat::stl, stl(g), g);
        }
        for (int i = 0; i < 40; ++i) { // 3MF: half with an image; 2,000 to 20,000 triangles
            const Grid g = grid(32 + i * 2, i);
            const QString path = dir.filePath(QStringLiteral("paquet-%1.3mf").arg(i));
            writeThreeMF(path, g, i % 2 == 0 ? std::optional<QByteArray>(previewPNG(i)) : std::nullopt);
            add(QStringLiteral("paquet-%1.3mf").arg(i), ModelFileFormat::threeMF, QByteArray(), g);
        }
        for (int i = 0; i < 20; ++i) {
            const Grid g = grid(40 + i * 9, i);
            add(QStringLiteral("scene-%1.glb").arg(i), ModelFileFormat::glb, glb(g), g);
        }
    }
};

Batch& batch()
{
    static Batch b;
    return b;
}

bool isPeerReadable(const Batch::File& file) { return file.format != ModelFileFormat::threeMF; }

// Thumbnails through the catalogue's road for the batch's files (all, or those the peer opens),
// asked at once; how many came back.
int ourBatch(bool peerReadableOnly)
{
    std::vector<QFuture<std::optional<QByteArray>>> futures;
    for (const auto& file : batch().files)
        if (!peerReadableOnly || isPeerReadable(file))
            futures.push_back(ThumbnailGenerator::makeThumbnail(file.bookmark, file.format, 320));
    int made = 0;
    for (auto& future : futures) {
        while (!future.isFinished()) { // the GUI thread serves the continuations meanwhile
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        made += future.isFinished() && future.result().has_value();
    }
    return made;
}

std::string self;

// Runs a program to its end, its output thrown away; whether it ended well and wrote output.
bool runProcess(const std::vector<std::string>& arguments, const QString& output)
{
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && QFile::exists(output);
}

// One process per file the peer opens, one after another; how many wrote their image.
template <class Command>
int processPerFile(const QString& prefix, Command&& command)
{
    int made = 0;
    for (std::size_t i = 0; i < batch().files.size(); ++i) {
        const Batch::File& file = batch().files[i];
        if (!isPeerReadable(file))
            continue;
        const QString output = batch().dir.filePath(prefix + QString::number(i) + QStringLiteral(".png"));
        QFile::remove(output);
        made += runProcess(command(file, output.toStdString()), output);
    }
    return made;
}

int ourProcesses()
{
    return processPerFile(QStringLiteral("ours-"), [](const Batch::File& file, const std::string& output) {
        return std::vector<std::string>{self, "--thumbnail", file.format.rawValue().toStdString(), file.path.toStdString(),
                                        output};
    });
}

int peerProcesses()
{
    return processPerFile(QStringLiteral("f3d-"), [](const Batch::File& file, const std::string& output) {
        return std::vector<std::string>{"f3d", "--output", output, "--resolution", "320,320", "--no-background",
                                        file.path.toStdString()};
    });
}

template <int (*make)()>
void measureBatch(benchmark::State& state)
{
    int made = make(); // warms the page cache
    for (auto _ : state)
        made = make();
    state.counters["thumbnails"] = made;
}

void ThumbnailProcessPerFile_Ovrane(benchmark::State& state) { measureBatch<ourProcesses>(state); }
void ThumbnailProcessPerFile_F3D(benchmark::State& state) { measureBatch<peerProcesses>(state); }
void ThumbnailBatchInProcess_Ovrane(benchmark::State& state)
{
    const bool peerReadableOnly = state.range(0) != 0;
    int made = ourBatch(peerReadableOnly); // warms the page cache and the renderer
    for (auto _ : state)
        made = ourBatch(peerReadableOnly);
    state.counters["thumbnails"] = made;
}

// The child: one file's thumbnail through the catalogue's road, written as PNG, then exit
// (see ThumbnailChild).
int thumbnail(int argc, char** argv)
{
    ThumbnailChild::useHeadlessPlatform();
    QGuiApplication app(argc, argv);
    const QString input = QString::fromLocal8Bit(argv[3]);
    const auto bookmark = Bookmark::create(QUrl::fromLocalFile(input));
    if (!bookmark)
        return 2;
    const auto format = ModelFileFormat::fromRawValue(QString::fromLatin1(argv[2]));
    if (!format)
        return 2;
    auto future = ThumbnailGenerator::makeThumbnail(*bookmark, *format, 320);
    while (!future.isFinished()) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const auto bytes = future.result();
    if (!bytes)
        return 3;
    return ThumbnailChild::writeAndEnd(*bytes, QString::fromLocal8Bit(argv[4]));
}

} // namespace

BENCHMARK(ThumbnailProcessPerFile_Ovrane)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(ThumbnailProcessPerFile_F3D)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
// Argument 0: the whole batch; 1: the 60 files the peer opens.
BENCHMARK(ThumbnailBatchInProcess_Ovrane)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--thumbnail") == 0)
        return thumbnail(argc, argv);
    self = argv[0];
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
