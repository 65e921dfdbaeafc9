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
//
// Quitting at any moment of a first launch (BM_Quit_FirstLaunch): the same store, its objects
// with real files on disk, as a first launch finds it (no search index, no backup, no
// thumbnail), laid anew before each run; ovrane is started and asked to quit (SIGTERM, the
// ordinary road) at a random point of its first seconds, while the search index's first build,
// the first backup and the thumbnails are at work. The time from the signal to the process's
// end is reported for each run, with the slowest (max_quit_ms); a run whose program does not
// end with code 0 is an error.
#include "App/LaunchProbe.h"
#include "App/QuitSignals.h"
#include "Bookmarks/Bookmark.h"
#include "Defaults/UserDefaults.h"
#include "Persistence/ModelContext.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/OvraneDataController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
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
        for (const char* name : {"data/Ovrane", "config/Ovrane", "cache", "runtime", "models"})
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
Home* firstHome = nullptr;

// A small binary STL of a few triangles, different for each seed.
QByteArray smallSTL(int seed)
{
    QByteArray data(80, ' ');
    const quint32 count = 4;
    data.append(reinterpret_cast<const char*>(&count), 4);
    for (quint32 t = 0; t < count; ++t) {
        const float values[12] = {0, 0, 1, 0, 0, 0, 1, float(seed % 1000), 0, 0, 1, float(t)};
        data.append(reinterpret_cast<const char*>(values), 48);
        data.append(2, '\0');
    }
    return data;
}

void fillStore(const Home& home, bool realFiles = false)
{
    UserDefaults defaults(QStringLiteral("bench-launch"));
    defaults.setValue(QString::fromLatin1(OvraneDataController::cloudSyncEnabledKey), false);
    OvraneDataController controller({QDir(home.data()).filePath(QStringLiteral("Ovrane")), &defaults, std::nullopt});
    ModelContext& context = controller.container().mainContext();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QList<Object3D*>> members(libraryCount);
    for (int i = 0; i < objectCount(); ++i) {
        const QString name = QStringLiteral("Pièce %1 – modèle").arg(i);
        QString path = QStringLiteral("/home/u/Modèles/") + name + QStringLiteral(".stl");
        QByteArray bookmark(2000, 'b');
        if (realFiles) {
            path = home.root.filePath(QStringLiteral("models/") + name + QStringLiteral(".stl"));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(smallSTL(i)) < 0)
                qFatal("cannot write the models");
            file.close();
            auto made = Bookmark::create(QUrl::fromLocalFile(path));
            if (!made)
                qFatal("cannot make a bookmark");
            bookmark = *made;
        }
        auto* object = new Object3D(name, QUrl::fromLocalFile(path), QStringLiteral("stl"), 123456,
                                    QStringLiteral("Modèles"), bookmark, now, now);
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

// What one start reported, in seconds from the process start (the stall in milliseconds), or
// why it cannot be read.
struct Launch {
    double firstFrame = -1;
    double catalogue = -1;
    std::optional<double> stallMs;
    QString error;
};

// Starts a program and answers what it reported; an error when it did not report its window
// or reported a figure that does not read.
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
    if (!process.waitForFinished(90000)) {
        result.error = QStringLiteral("the program did not end");
        return result;
    }
    const Result<LaunchProbe::Report, QString> report = LaunchProbe::readReport(process.readAllStandardOutput());
    if (!report) {
        result.error = report.error();
        return result;
    }
    if (!report->shown) {
        result.error = QStringLiteral("the program did not report its window");
        return result;
    }
    const auto since = [start](std::optional<qint64> moment) { return moment ? double(*moment - start) / 1e9 : -1.0; };
    result.firstFrame = since(report->shown);
    result.catalogue = since(report->ready);
    result.stallMs = report->stallMs;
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
        if (!launched.error.isEmpty()) {
            state.SkipWithError(launched.error.toStdString().c_str());
            return;
        }
        if (watchMs > 0 && !launched.stallMs) {
            state.SkipWithError("the program did not report its longest stall");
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

// The first launch's folders as the store was made: laid anew before each run of the quit.
QString pristineData()
{
    return firstHome->root.filePath(QStringLiteral("pristine-data"));
}

bool copyFolder(const QString& from, const QString& to)
{
    QDir source(from);
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo& entry : source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir() ? !copyFolder(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

bool layFirstLaunch()
{
    for (const char* name : {"data", "cache"})
        QDir(firstHome->root.filePath(QLatin1String(name))).removeRecursively();
    QDir().mkpath(firstHome->root.filePath(QStringLiteral("cache")));
    return copyFolder(pristineData(), firstHome->data());
}

// The latest point of the first launch a quit is sent at, from the process start.
int quitWindowMilliseconds()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("OVRANE_BENCH_QUIT_WINDOW_MS", &ok);
    return ok && value > 0 ? value : 20000;
}

void BM_Quit_FirstLaunch(benchmark::State& state)
{
    QRandomGenerator random(20270117);
    int index = 0;
    double slowest = 0;
    for (auto _ : state) {
        if (!layFirstLaunch()) {
            state.SkipWithError("cannot lay the first launch's store");
            return;
        }
        const int delay = 500 + int(random.bounded(quitWindowMilliseconds() - 500));
        QProcessEnvironment environment = firstHome->environment();
        environment.remove(QString::fromLatin1(LaunchProbe::variable));
        QProcess process;
        process.setProgram(ovrane());
        process.setProcessEnvironment(environment);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer started;
        started.start();
        process.start();
        if (!process.waitForStarted(10000)) {
            state.SkipWithError("ovrane did not start");
            return;
        }
        while (!QuitSignals::areTakenBy(process.processId()))
            QThread::msleep(2);
        QThread::msleep(ulong(std::max<qint64>(0, delay - started.elapsed())));
        QElapsedTimer quitting;
        quitting.start();
        ::kill(pid_t(process.processId()), SIGTERM);
        const bool ended = process.waitForFinished(300000);
        const double quitSeconds = double(quitting.nsecsElapsed()) / 1e9;
        if (!ended || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            process.kill();
            process.waitForFinished();
            state.SkipWithError(("the quit after " + std::to_string(delay) + " ms did not end in order: "
                                 + process.readAllStandardError().right(400).toStdString()).c_str());
            return;
        }
        state.SetIterationTime(quitSeconds);
        ++index;
        state.counters["run" + std::to_string(index) + "_at_ms"] = delay;
        state.counters["run" + std::to_string(index) + "_quit_ms"] = quitSeconds * 1e3;
        slowest = std::max(slowest, quitSeconds);
    }
    state.counters["max_quit_ms"] = slowest * 1e3;
    state.counters["objects"] = objectCount();
}

BENCHMARK(BM_Launch_BareQtWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Launch_Ovrane_EmptyStore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Launch_Ovrane_FullStore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Quit_FirstLaunch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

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
    Home first;
    emptyHome = &empty;
    fullHome = &full;
    firstHome = &first;
    // The store is made with the benchmark's own preferences, never the user's.
    qputenv("XDG_CONFIG_HOME", full.root.filePath(QStringLiteral("config")).toLocal8Bit());
    fillStore(full);
    fillStore(first, true);
    if (!copyFolder(first.data(), pristineData()))
        qFatal("cannot keep the first launch's store");
    // The empty store exists before the first measured start, like the full one.
    launch(ovrane(), {}, empty.environment());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
