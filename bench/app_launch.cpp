// Starting Ovrane against starting a bare Qt window, in one run: the time from the process
// start to its first main window on screen with the event loop idle, for
//  - a bare QApplication showing an empty QMainWindow (this program run with --bare-window);
//  - ovrane with an empty store;
//  - ovrane with a store of N objects in 20 libraries (100,000 unless OVRANE_BENCH_OBJECTS
//    says otherwise).
// Both profiles have passed the welcome and the example library and keep their store locally,
// so ovrane opens its catalogue window. Each process reports its first frame ("first_frame"), the moment its catalogue is
// shown ("catalogue") and, for the full store, the longest the GUI thread went without
// running its events in the 10 s after its first frame ("stall") through OVRANE_LAUNCH_PROBE,
// and ends. Every launch is reported on its own (counters launchN_*), with the slowest; the
// time of the benchmark is the first frame. The process runs under the display of the
// benchmark (run it under xvfb-run).
#include "App/LaunchProbe.h"
#include "Defaults/UserDefaults.h"
#include "Persistence/ModelContext.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/OvraneDataController.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

namespace {

int objectCount()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("OVRANE_BENCH_OBJECTS", &ok);
    return ok && value > 0 ? value : 100000;
}

qint64 nowNanoseconds()
{
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// How long the full store's launches are watched after their first frame for stalls.
constexpr int watchedMilliseconds = 10000;
constexpr int libraryCount = 20;

// A home of private folders; the data folder holds the store the program opens. Its
// preferences say the welcome was seen and the example library seeded: the program opens its
// catalogue, as it does every day.
struct Home {
    QTemporaryDir root;
    QString data() const { return root.filePath(QStringLiteral("data")); }

    Home()
    {
        root.setAutoRemove(!qEnvironmentVariableIsSet("OVRANE_BENCH_KEEP_HOME"));
        if (!root.autoRemove())
            std::fprintf(stderr, "home kept: %s\n", qPrintable(root.path()));
        for (const char* name : {"data/Ovrane", "config/Ovrane", "cache", "runtime"})
            QDir(root.path()).mkpath(QString::fromLatin1(name));
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QSettings settings(root.filePath(QStringLiteral("config/Ovrane/Ovrane.conf")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("hasSeenWelcome"), true);
        settings.setValue(QStringLiteral("ovrane.didSeedExampleLibrary"), true);
        // The local store, as with the cloud turned off: no failed cloud set-up on the way.
        settings.setValue(QString::fromLatin1(OvraneDataController::cloudSyncEnabledKey), false);
    }

    QProcessEnvironment environment(int watchMs = 0) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
        environment.insert(QString::fromLatin1(LaunchProbe::variable), QStringLiteral("1"));
        if (watchMs > 0)
            environment.insert(QString::fromLatin1(LaunchProbe::watchVariable), QString::number(watchMs));
        return environment;
    }
};

Home* emptyHome = nullptr;
Home* fullHome = nullptr;

void fillStore(const Home& home)
{
    UserDefaults defaults(QStringLiteral("bench-launch"));
    defaults.setValue(QString::fromLatin1(OvraneDataController::cloudSyncEnabledKey), false);
    OvraneDataController controller({QDir(home.data()).filePath(QStringLiteral("Ovrane")), &defaults});
    ModelContext& context = controller.container().mainContext();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QList<Object3D*>> members(libraryCount);
    for (int i = 0; i < objectCount(); ++i) {
        const QString name = QStringLiteral("Pièce %1 – modèle").arg(i);
        auto* object = new Object3D(name, QUrl::fromLocalFile(QStringLiteral("/home/u/Modèles/") + name + QStringLiteral(".stl")),
                                    QStringLiteral("stl"), 123456, QStringLiteral("Modèles"), QByteArray(2000, 'b'), now, now);
        object->setTags({QStringLiteral("PLA"), QStringLiteral("Favori")});
        object->setIsFavorite(i % 10 == 0);
        context.insert(object);
        members[i % libraryCount].append(object);
    }
    for (int i = 0; i < libraryCount; ++i) {
        auto* library = new Library(QStringLiteral("Bibliothèque %1").arg(i + 1), QStringLiteral("folder"));
        context.insert(library);
        library->setObjects(members[i]);
    }
    if (!context.save())
        qFatal("cannot build the store");
}

// What one start reported, in seconds from the process start (the stall in milliseconds).
struct Launch {
    double firstFrame = -1;
    double catalogue = -1;
    std::optional<double> stallMs;
};

// Starts a program and answers what it reported; a negative first frame when it did not.
Launch launch(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const qint64 start = nowNanoseconds();
    process.start();
    Launch result;
    if (!process.waitForFinished(90000))
        return result;
    const QByteArray output = process.readAllStandardOutput();
    const auto field = [&output](const QByteArray& name) -> std::optional<QByteArray> {
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith(name + ' '))
                return line.mid(name.size() + 1).trimmed();
        }
        return std::nullopt;
    };
    const auto since = [&](const QByteArray& name) {
        const std::optional<QByteArray> value = field(name);
        return value ? double(value->toLongLong() - start) / 1e9 : -1.0;
    };
    result.firstFrame = since("shown");
    result.catalogue = since("ready");
    if (const std::optional<QByteArray> stall = field("stall"))
        result.stallMs = stall->toDouble();
    return result;
}

QString ovrane()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/ovrane"));
}

void run(benchmark::State& state, const QString& program, const QStringList& arguments, const Home& home,
         int watchMs = 0)
{
    int index = 0;
    double slowestFrame = 0;
    double slowestCatalogue = 0;
    double longestStall = 0;
    for (auto _ : state) {
        const Launch launched = launch(program, arguments, home.environment(watchMs));
        if (launched.firstFrame < 0) {
            state.SkipWithError("the program did not report its window");
            return;
        }
        state.SetIterationTime(launched.firstFrame);
        ++index;
        const std::string prefix = "launch" + std::to_string(index) + "_";
        state.counters[prefix + "first_frame_ms"] = launched.firstFrame * 1e3;
        state.counters[prefix + "catalogue_ms"] = launched.catalogue * 1e3;
        slowestFrame = std::max(slowestFrame, launched.firstFrame);
        slowestCatalogue = std::max(slowestCatalogue, launched.catalogue);
        if (launched.stallMs) {
            state.counters[prefix + "stall_ms"] = *launched.stallMs;
            longestStall = std::max(longestStall, *launched.stallMs);
        }
    }
    state.counters["max_first_frame_ms"] = slowestFrame * 1e3;
    state.counters["max_catalogue_ms"] = slowestCatalogue * 1e3;
    if (watchMs > 0)
        state.counters["max_stall_ms"] = longestStall;
}

void BM_Launch_BareQtWindow(benchmark::State& state)
{
    run(state, QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-window")}, *emptyHome);
}

void BM_Launch_Ovrane_EmptyStore(benchmark::State& state)
{
    run(state, ovrane(), {}, *emptyHome);
}

void BM_Launch_Ovrane_FullStore(benchmark::State& state)
{
    run(state, ovrane(), {}, *fullHome, watchedMilliseconds);
    state.counters["objects"] = objectCount();
    state.counters["libraries"] = libraryCount;
}

BENCHMARK(BM_Launch_BareQtWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Launch_Ovrane_EmptyStore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Launch_Ovrane_FullStore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The peer: the least a Qt Widgets program does to show a main window.
int bareWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1200, 760);
    window.show();
    LaunchProbe::reportWhenShown(&window);
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--bare-window") == 0)
            return bareWindow(argc, argv);
    }
    QCoreApplication app(argc, argv);
    Home empty;
    Home full;
    emptyHome = &empty;
    fullHome = &full;
    // The store is made with the benchmark's own preferences, never the user's.
    qputenv("XDG_CONFIG_HOME", full.root.filePath(QStringLiteral("config")).toLocal8Bit());
    fillStore(full);
    // The empty store exists before the first measured start, like the full one.
    launch(ovrane(), {}, empty.environment());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
