// The GUI thread while another computer's new objects land through the cloud mirror: the
// longest it goes without turning its event loop (as EventLoopStall.h measures it) while 1,000
// objects that computer A has just imported land in computer B's catalogue of 100,000 objects
// in 20 libraries (OVRANE_BENCH_OBJECTS to change the size), on the user's own road:
//  - B is the application as its entry point assembles it (assemble(), below), over a data
//    folder of its own holding a real store file, past the welcome, the cloud turned on
//    through its stored settings: its own mirror on its own thread with its timers and folder
//    watcher, its sync monitor relayed to the windows by the application controller; its
//    preferences are the process's standard suite, so every standard folder (XDG_*) is the
//    run's own;
//  - B's catalogue is made locally first; turning the cloud on, B's mirror writes it to the
//    cloud folder (its first export), and A, a second store in this process with its own
//    mirror engine over the same folder, driven from this thread, joins it;
//  - for each measurement A imports 1,000 new objects (four saves of 250, as an import saves
//    them) and writes them to its journal (flush), on this thread before the loop starts and
//    not counted; B's mirror sees the segment and lands it;
//  - every object has a real small STL file on disk.
// Three measurements in one run, each with its own 1,000 objects, B's windows open, loaded and
// left 3 s to settle beforehand:
//  - catalogue_window: only a main catalogue window open (the peer);
//  - viewer: only an object viewer window open, of an object of the catalogue (the target: its
//    longest stall under 50 ms);
//  - both: the main window and the viewer.
// The loop runs from A's flush until every open window's catalogue state holds all the objects
// and the mirror has said its import ended, then one second more for what that end set off (a
// reload, the duplicates' check): a reload answering the import's end after the list came
// counts as much as one before it. Counters: the longest stall (also the benchmark's time),
// the time from A's flush to the last open window's state holding the new objects, and the
// 1-minute load average when the measurement began; a landing that never comes within 2 min is
// an error.
// Left out of the assembly: the backup engine (its automatic copy of 100,000 objects would run
// at a random moment of the measurement, and nothing of the landing goes through it; without
// it the mirror needs no protective copy), the single-instance socket and the intents.
// Wall-clock figures on a machine others may share: read them with the load. The whole run
// takes about a minute on a quiet machine, most of it B's first export and A's join; removing
// the model files at the end takes seconds, minutes when the disk is busy. From the build folder:
//   xvfb-run -a bench/bench_viewer_landing
// (QT_QPA_PLATFORM=offscreen works too where no X server can be started.)
#include "App/AppController.h"
#include "App/AppServices.h"
#include "App/CatalogCommandsWiring.h"
#include "App/CatalogWindowRegistration.h"
#include "App/LaunchEnvironment.h"
#include "App/ObjectViewerRegistration.h"
#include "App/SettingsRegistration.h"
#include "App/WindowManager.h"
#include "Catalog/LibraryViewModel.h"
#include "CatalogWindow/CatalogWindowContent.h"
#include "Concurrency/WorkPools.h"
#include "Defaults/StoredSetting.h"
#include "Defaults/UserDefaults.h"
#include "Insights/ObjectInsightsStore.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Search/SearchIndexManager.h"
#include "Search/ShortcutParameters.h"
#include "Settings/SettingsPresenter.h"
#include "Shared/NotificationHub.h"
#include "Store/CatalogSchema.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/OvraneDataController.h"
#include "Sync/CatalogMirror.h"
#include "Sync/MirrorEngine.h"
#include "Text/NumberText.h"
#include "Viewer/ObjectViewerWindow.h"

#include "EventLoopStall.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace {

// The application of computer B, assembled as ApplicationMain::run assembles it.
struct Application {
    std::unique_ptr<LaunchEnvironment> environment;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<ObjectInsightsStore> insights;
    std::unique_ptr<SettingsPresenter> settings;
    QObject viewerTabsOwner;
};

// The one place that follows the entry point's assembly: when a registration changes there,
// it changes here. The cloud is turned on before the store opens, as a user's settings say it
// at launch; the controller starts the mirror and relays its monitor to the windows.
void assemble(Application& app, const QString& dataFolder, const QString& cloudFolder)
{
    app.environment = std::make_unique<LaunchEnvironment>(
        LaunchEnvironment::Options{QCoreApplication::arguments(), QProcessEnvironment::systemEnvironment(), dataFolder, {}});
    LaunchEnvironment& environment = *app.environment;
    UserDefaults& defaults = environment.appDefaults();
    defaults.setValue(StoredSettings::iCloudSyncEnabled.name(), true);
    defaults.setValue(StoredSettings::cloudFolderPath.name(), cloudFolder);
    defaults.setValue(StoredSettings::hasSeenWelcome.name(), true);
    defaults.setValue(StoredSettings::didSeedExampleLibrary.name(), true);
    environment.sharedModelContainer();
    SearchIndexManager::configure({false, &environment.testSearchIndex(), SearchIndexManager::defaultIndexPath(),
                                   [] { ShortcutParameters::refresh(SearchIndexManager::defaultIndexPath()); }});
    app.services = std::make_unique<AppServices>(environment);
    app.controller = std::make_unique<AppController>(environment);
    app.insights = std::make_unique<ObjectInsightsStore>(environment.sharedDeviceFileAccess());
    CatalogCommandsWiring::installApplication(*app.controller);
    app.settings = SettingsRegistration::install(*app.controller);
    CatalogWindowRegistration::install(*app.controller, *app.insights, *app.services, *app.settings);
    ObjectViewerRegistration::install(*app.controller, *app.insights, *app.services, *app.settings, &app.viewerTabsOwner);
}

int objectCount()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("OVRANE_BENCH_OBJECTS", &ok);
    return ok && value > 0 ? value : 100000;
}

constexpr int libraryCount = 20;
constexpr int newObjects = 1000;
constexpr int importSaves = 4;
constexpr int landingTimeoutMs = 120000;
constexpr int tailMs = 1000;   // after the landing: what the import's end set off
constexpr int settleMs = 3000; // windows open and loaded: their first background work passes

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray first = file.readAll().split(' ').value(0);
    return NumberText::toDouble(std::string_view(first.constData(), size_t(first.size()))).value_or(-1);
}

// A step of the set-up and its time, on standard error (the figures go to standard output).
void progress(const QString& step, QElapsedTimer& clock)
{
    std::fprintf(stderr, "%s in %s s\n", qPrintable(step), qPrintable(QString::number(double(clock.restart()) / 1e3, 'f', 1)));
}

// Turns the event loop until `done` or the time-out; false on the time-out.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
    }
    return true;
}

void turnFor(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    waitFor([&] { return clock.elapsed() >= milliseconds; }, milliseconds + 1000);
}

// A binary STL of four triangles, its own for each number, written in `folder`; its path.
std::optional<QString> writeModelFile(const QString& folder, int number)
{
    QByteArray data(80, ' ');
    const quint32 triangles = 4;
    data.append(reinterpret_cast<const char*>(&triangles), 4);
    for (quint32 t = 0; t < triangles; ++t) {
        const float values[12] = {0, 0, 1, 0, 0, 0, 1, float(number % 1000), 0, float(t), 1, float(number / 1000)};
        data.append(reinterpret_cast<const char*>(values), sizeof values);
        data.append(2, '\0');
    }
    const QString path = folder + QStringLiteral("/piece-%1.stl").arg(number);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return std::nullopt;
    return path;
}

// Objects `first` to `first + count - 1`, each with its file, inserted and saved in `saves`
// parts, as an import saves them; none when one could not be written.
std::optional<QList<Object3D*>> insertObjects(ModelContext& context, const QString& models, int first, int count, int saves)
{
    QList<Object3D*> inserted;
    const int every = std::max(1, count / saves);
    for (int i = 0; i < count; ++i) {
        const int number = first + i;
        const std::optional<QString> path = writeModelFile(models, number);
        if (!path)
            return std::nullopt;
        auto* object = new Object3D(QStringLiteral("Pièce %1").arg(number), QUrl::fromLocalFile(*path), QStringLiteral("stl"),
                                    QFileInfo(*path).size(), QStringLiteral("Modèles"), std::nullopt, std::nullopt, std::nullopt);
        object->setTags({QStringLiteral("PLA"), QStringLiteral("Support")});
        context.insert(object);
        inserted.append(object);
        if ((i + 1) % every == 0 && !context.save())
            return std::nullopt;
    }
    if (!context.save())
        return std::nullopt;
    return inserted;
}

// Computer A: a store of its own and its mirror engine over the shared cloud folder, called
// directly on this thread.
struct OtherComputer {
    std::unique_ptr<ModelContainer> container;
    std::unique_ptr<MirrorEngine> engine;

    OtherComputer(const QString& dataFolder, const QString& cloudFolder)
    {
        container = ModelContainer::open(CatalogSchema::schema(), StoreConfiguration::file(dataFolder + QStringLiteral("/default.store"))).value();
        MirrorEngine::Options options;
        options.cloudFolder = cloudFolder;
        options.statePath = dataFolder + QStringLiteral("/default.store-sync");
        options.machine = QStringLiteral("computer-a");
        engine = std::make_unique<MirrorEngine>(*container, options);
        QObject::connect(container.get(), &ModelContainer::contextDidSave, container.get(),
                         [this](ModelContext* context, const ContextChanges& changes) {
                             if (context != engine->importContext())
                                 engine->noteSaved(changes);
                         });
    }
};

// A home of private folders for the run (set before anything reads a standard path), the cloud
// folder, computer A and computer B.
struct World {
    QString home;
    std::unique_ptr<OtherComputer> a;
    Application b;
    int count = 0; // the objects of the catalogue, on both computers
    QString viewedObject;
    QList<QPointer<LibraryViewModel>> shownStates;

    explicit World(QString root) : home(std::move(root)) {}

    QString folder(const char* name) const { return home + QLatin1Char('/') + QLatin1String(name); }

    // B's catalogue, kept locally until the cloud is turned on: then B's mirror writes it to
    // the cloud folder, and A, new to the folder, joins it.
    QString build()
    {
        QElapsedTimer clock;
        clock.start();
        {
            UserDefaults localOnly(QStringLiteral("bench-local-only"));
            localOnly.setValue(StoredSettings::iCloudSyncEnabled.name(), false);
            OvraneDataController store({folder("b-data"), &localOnly, std::nullopt});
            ModelContext& context = store.container().mainContext();
            const auto objects = store.isInMemory() ? std::nullopt
                                                    : insertObjects(context, folder("models"), 0, objectCount(), objectCount() / 5000 + 1);
            if (!objects)
                return QStringLiteral("B's catalogue could not be made");
            // Twenty libraries share the objects.
            QList<QList<Object3D*>> members(libraryCount);
            for (qsizetype i = 0; i < objects->size(); ++i)
                members[i % libraryCount].append((*objects)[i]);
            for (int l = 0; l < libraryCount; ++l) {
                auto* library = new Library(QStringLiteral("Bibliothèque %1").arg(l + 1), QStringLiteral("folder"));
                context.insert(library);
                library->setObjects(members[l]);
            }
            if (!context.save())
                return QStringLiteral("B's libraries could not be saved");
        }
        count = objectCount();
        progress(QStringLiteral("B: %1 objects in its store").arg(count), clock);
        assemble(b, folder("b-data"), folder("cloud"));
        CatalogMirror* mirror = b.environment->sharedCatalogMirror();
        if (!mirror || !waitFor([&] { return mirror->isRunning(); }, 600000))
            return QStringLiteral("B's mirror did not start");
        progress(QStringLiteral("B: catalogue written to the cloud folder"), clock);
        a = std::make_unique<OtherComputer>(folder("a-data"), folder("cloud"));
        const auto joined = a->engine->setUp();
        const auto held = a->container->mainContext().fetchCount<Object3D>();
        if (!joined || !held || *held != count)
            return QStringLiteral("A did not join B's catalogue");
        progress(QStringLiteral("A: joined"), clock);
        FetchDescriptor<Object3D> one;
        one.fetchLimit = 1;
        const auto first = b.environment->sharedModelContainer().mainContext().fetch(one);
        if (!first || first->isEmpty())
            return QStringLiteral("B has no object to view");
        viewedObject = first->first()->persistentModelID().toText();
        return {};
    }

    // A's import: `newObjects` objects saved in a few parts, then written to its journal.
    bool importOnA()
    {
        if (!insertObjects(a->container->mainContext(), folder("models"), count, newObjects, importSaves) || !a->engine->flush())
            return false;
        count += newObjects;
        return true;
    }

    WindowManager& windows() { return b.controller->windows(); }

    static LibraryViewModel* stateOf(QMainWindow* window)
    {
        auto* content = window->findChild<CatalogWindowContent*>();
        return content && content->page() == CatalogWindowContent::Page::catalogue ? content->viewModel() : nullptr;
    }

    static void close(QMainWindow* window)
    {
        QPointer<QMainWindow> closing = window;
        closing->close();
        if (!waitFor([&] { return closing.isNull(); }, 10000))
            delete closing;
    }

    // The windows asked for, open and showing every object of the catalogue; the others
    // closed (after the new ones opened: the last window closed would quit).
    QString arrange(bool catalogueWindow, bool viewer)
    {
        QElapsedTimer clock;
        clock.start();
        shownStates.clear();
        const auto holdsAll = [this](LibraryViewModel* state) { return state && state->snapshot().objects().size() == count; };
        if (catalogueWindow) {
            QMainWindow* window = windows().mainWindows().isEmpty() ? windows().openMainWindow() : windows().mainWindows().first();
            if (!waitFor([&] { return holdsAll(stateOf(window)); }, 300000))
                return QStringLiteral("the catalogue window did not show the catalogue");
            shownStates.append(stateOf(window));
        }
        if (viewer) {
            QMainWindow* window = windows().openObjectViewer(viewedObject);
            auto* content = window ? window->findChild<ObjectViewerWindow*>() : nullptr;
            if (!content)
                return QStringLiteral("no viewer window");
            if (!waitFor([&] { return content->content() == ObjectViewerWindow::Content::object && holdsAll(content->viewModel()); },
                         300000))
                return QStringLiteral("the viewer did not show its object");
            shownStates.append(content->viewModel());
        }
        if (!viewer)
            if (QMainWindow* window = windows().objectViewer(viewedObject))
                close(window);
        if (!catalogueWindow)
            for (QMainWindow* window : windows().mainWindows())
                close(window);
        turnFor(settleMs);
        progress(QStringLiteral("windows ready"), clock);
        return {};
    }

    bool shownHold(int expected) const
    {
        for (const QPointer<LibraryViewModel>& state : shownStates)
            if (!state || state->snapshot().objects().size() != expected)
                return false;
        return true;
    }

    // Quit, in the order the application ends its run.
    ~World()
    {
        if (b.controller)
            for (QWidget* window : windows().windowsInOrder())
                delete window;
        if (b.environment)
            b.environment->stopCatalogMirror();
        WorkPools::beginQuitting();
        QThreadPool* pool = &WorkPools::general();
        do {
            pool->clear();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        } while (!pool->waitForDone(20));
        SearchIndexManager::whenUpdated().waitForFinished();
    }
};

World* world = nullptr;
QString worldError;

World* builtWorld(benchmark::State& state)
{
    static bool built = false;
    if (!built) {
        built = true;
        worldError = world->build();
    }
    if (!worldError.isEmpty()) {
        state.SkipWithError(worldError.toStdString().c_str());
        return nullptr;
    }
    return world;
}

void landing(benchmark::State& state, bool catalogueWindow, bool viewer)
{
    World* w = builtWorld(state);
    if (!w)
        return;
    if (const QString error = w->arrange(catalogueWindow, viewer); !error.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    state.counters["load_average"] = loadAverage();
    for (auto _ : state) {
        if (!w->importOnA()) {
            state.SkipWithError("A could not import and write its new objects");
            return;
        }
        const int expected = w->count;
        QElapsedTimer since;
        since.start();
        std::optional<qint64> landed;
        std::optional<qint64> importEnded;
        const QMetaObject::Connection heard
            = QObject::connect(&NotificationHub::shared(), &NotificationHub::cloudDidImport, &NotificationHub::shared(),
                               [&] { importEnded = importEnded.value_or(since.elapsed()); });
        const qint64 longest = longestStall([&] {
            if (!landed && w->shownHold(expected))
                landed = since.elapsed();
            if (landed && importEnded)
                return since.elapsed() >= std::max(*landed, *importEnded) + tailMs;
            return since.elapsed() > landingTimeoutMs;
        });
        QObject::disconnect(heard);
        if (!landed || !importEnded) {
            state.SkipWithError(landed ? "the mirror never said its import ended" : "the new objects never reached the windows");
            return;
        }
        state.SetIterationTime(double(longest) / 1e3);
        state.counters["longest_stall_ms"] = double(longest);
        state.counters["landed_ms"] = double(*landed);
    }
    state.counters["objects"] = w->count;
}

BENCHMARK_CAPTURE(landing, catalogue_window, true, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(landing, viewer, false, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(landing, both, true, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Every standard folder the application reads or writes is the run's own, never the user's.
    QTemporaryDir home;
    for (const char* name : {"data", "config", "cache", "runtime", "a-data", "b-data", "cloud", "models"})
        QDir(home.path()).mkpath(QString::fromLatin1(name));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("runtime")).toLocal8Bit());
    QApplication app(argc, argv);
    // The application object takes the session's locale; the report's numbers keep the dot.
    std::setlocale(LC_NUMERIC, "C");
    QCoreApplication::setApplicationName(QStringLiteral("Ovrane"));
    {
        World made(home.path());
        world = &made;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        world = nullptr;
    }
    // A hundred thousand model files: removed in one walk, where QTemporaryDir's own removal
    // takes minutes.
    std::error_code ignored;
    std::filesystem::remove_all(QFile::encodeName(home.path()).toStdString(), ignored);
    return 0;
}
