// Starting Ovrane against starting a bare Qt window, in one run: the time from the process
// start to its first main window on screen with the event loop idle, for
//  - a bare QApplication showing an empty QMainWindow (this program run with --bare-window);
//  - ovrane with an empty store;
//  - ovrane with a store of N objects (100,000 unless OVRANE_BENCH_OBJECTS says otherwise).
// Each process reports the moment through OVRANE_LAUNCH_PROBE and ends; the process runs under
// the display of the benchmark (run it under xvfb-run). Run with
//   --benchmark_enable_random_interleaving=true --benchmark_repetitions=N
#include "App/LaunchProbe.h"
#include "Defaults/UserDefaults.h"
#include "Persistence/ModelContext.h"
#include "Store/Object3D.h"
#include "Store/OvraneDataController.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>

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

// A home of private folders; the data folder holds the store the program opens.
struct Home {
    QTemporaryDir root;
    QString data() const { return root.filePath(QStringLiteral("data")); }

    Home()
    {
        for (const char* name : {"data/Ovrane", "config", "cache", "runtime"})
            QDir(root.path()).mkpath(QString::fromLatin1(name));
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
        environment.insert(QString::fromLatin1(LaunchProbe::variable), QStringLiteral("1"));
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
    for (int i = 0; i < objectCount(); ++i) {
        const QString name = QStringLiteral("Pièce %1 – modèle").arg(i);
        auto* object = new Object3D(name, QUrl::fromLocalFile(QStringLiteral("/home/u/Modèles/") + name + QStringLiteral(".stl")),
                                    QStringLiteral("stl"), 123456, QStringLiteral("Modèles"), QByteArray(2000, 'b'), now, now);
        object->setTags({QStringLiteral("PLA"), QStringLiteral("Favori")});
        context.insert(object);
    }
    if (!context.save())
        qFatal("cannot build the store");
}

// Starts a program and answers the seconds until it reported its window, or a negative number.
double launch(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const qint64 start = nowNanoseconds();
    process.start();
    if (!process.waitForFinished(60000))
        return -1;
    const QByteArray output = process.readAllStandardOutput();
    const qsizetype at = output.indexOf("shown ");
    if (at < 0)
        return -1;
    const qint64 shown = output.mid(at + 6).trimmed().toLongLong();
    return double(shown - start) / 1e9;
}

QString ovrane()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/ovrane"));
}

void run(benchmark::State& state, const QString& program, const QStringList& arguments, const Home& home)
{
    for (auto _ : state) {
        const double seconds = launch(program, arguments, home.environment());
        if (seconds < 0) {
            state.SkipWithError("the program did not report its window");
            return;
        }
        state.SetIterationTime(seconds);
    }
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
    run(state, ovrane(), {}, *fullHome);
    state.counters["objects"] = objectCount();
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
