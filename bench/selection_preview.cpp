// Selecting an object whose 1,000,000-triangle binary STL was never analysed, in a window with
// the preview pane and the inspector (as the catalogue window and the viewer have them), and
// with the pane alone:
// time until the scene is shown and until the inspector's geometry sections show the full
// analysis (topology included; with the pane alone, until the insight has it), the longest stall of the GUI thread meanwhile (the selection's
// own turn, then the gaps of the event loop measured by a 1 ms timer), and how many times the
// file was opened (inotify).
// Fast switching: 50 objects selected 40 ms apart, counting the mesh analyses started.
// Run under xvfb-run; OVRANE_BENCH_TRACE=1 prints what each long gap was made of.
#include "WaveModel.h"
#include "Bookmarks/Bookmark.h"
#include "Catalog/LibraryViewModel.h"
#include "FileAccess/DeviceFileAccess.h"
#include "ObjectPanel/MetadataPanelView.h"
#include "Insights/ObjectInsightsStore.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Preview/PreviewPane.h"
#include "Preview/PreviewPaneState.h"
#include "Services/FileAnalyzers.h"
#include "Services/ObjectAnalysisService.h"
#include "Services/SearchIndexing.h"
#include "Store/CatalogSchema.h"
#include "Store/Object3D.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// With OVRANE_BENCH_TRACE set, each gap of the event loop over 10 ms while a selection is
// measured is printed with the events delivered in it (time, type, receiver), to find what
// makes a stall.
const bool tracing = qEnvironmentVariableIsSet("OVRANE_BENCH_TRACE");
bool measuring = false;
int eventDepth = 0;
std::string eventsOfTurn;

// This thread's processor time: the part of a stall beyond it was spent waiting (the display
// server, a lock, the scheduler).
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Time this thread spent ready to run but waiting for a processor (the kernel's run-queue
// delay): what is left of a stall beyond it and the processor time was spent blocked (the
// display server, a lock).
double threadQueuedMs()
{
    FILE* stat = fopen("/proc/thread-self/schedstat", "r");
    if (!stat)
        return 0;
    unsigned long long running = 0, waiting = 0;
    const int read = fscanf(stat, "%llu %llu", &running, &waiting);
    fclose(stat);
    return read == 2 ? double(waiting) / 1e6 : 0;
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// The shared waving grid, in this benchmark's folder.
QString waveSTL(const QString& name, int triangles)
{
    const QString path = folder().filePath(name);
    writeWaveSTL(path, triangles);
    return path;
}

class NoSearch : public SearchIndexing {
public:
    void reindex(ModelContext&) override {}
    void index(Object3D&) override {}
    void remove(const QStringList&) override {}
    QFuture<QStringList> search(const QString&) override { return QtFuture::makeReadyFuture(QStringList()); }
};

class CountingAnalyzers : public FileAnalyzers {
public:
    QFuture<std::optional<MeshInspection>> meshInspection(const QByteArray& bookmark) override
    {
        ++meshReads;
        return FileAnalyzers::meshInspection(bookmark);
    }
    int meshReads = 0;
};

struct Window {
    QTemporaryDir dir;
    std::unique_ptr<ModelContainer> container;
    DeviceFileAccess deviceFiles{std::nullopt};
    std::unique_ptr<ObjectInsightsStore> insights;
    NoSearch search;
    CountingAnalyzers analyzers;
    std::unique_ptr<LibraryViewModel> state;
    std::unique_ptr<ObjectAnalysisService> service;
    QWidget widget;
    PreviewPane* pane = nullptr;
    MetadataPanelView* inspector = nullptr;

    explicit Window(bool withInspector = true)
    {
        auto opened = ModelContainer::open(CatalogSchema::schema(),
                                           StoreConfiguration::file(dir.filePath(QStringLiteral("b.store"))));
        container = std::move(opened.value());
        insights = std::make_unique<ObjectInsightsStore>(deviceFiles);
        state = std::make_unique<LibraryViewModel>(container->mainContext(), *insights,
                                                   LibraryViewModel::Services{&search, nullptr, &deviceFiles});
        service = std::make_unique<ObjectAnalysisService>(*insights, analyzers, deviceFiles);
        auto* layout = new QHBoxLayout(&widget);
        pane = new PreviewPane(*state, *service);
        layout->addWidget(pane, 1);
        if (withInspector) {
            inspector = new MetadataPanelView(*state, *service);
            layout->addWidget(inspector);
        }
        widget.resize(1100, 700);
        if (!qEnvironmentVariableIsSet("OVRANE_BENCH_HIDDEN")) {
            // The user selects in a window already on screen: its first paint is not timed.
            widget.show();
            QElapsedTimer settle;
            settle.start();
            while (settle.elapsed() < 300)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    Object3D* add(const QString& name, const QString& path)
    {
        auto* object = new Object3D(name, QUrl::fromLocalFile(path), QStringLiteral("stl"), QFileInfo(path).size(),
                                    QStringLiteral("Banc"), std::nullopt, std::nullopt, std::nullopt);
        container->mainContext().insert(object);
        deviceFiles.setBookmarkData(Bookmark::create(QUrl::fromLocalFile(path)).value(), *object);
        return object;
    }
    // Whether the inspector (when there is one) shows the integrity section, which comes with
    // the analysis' topology.
    bool showsIntegrity() const
    {
        if (!inspector)
            return true;
        const auto* section = inspector->findChild<QWidget*>(QStringLiteral("inspector.integrity"));
        return section && section->isVisible();
    }
    void select(Object3D* object)
    {
        state->selection().setSelectedObjectIDs({object->persistentModelID()});
        state->selection().setSelectedObject(object);
    }
};

// A window's off-screen renderer ends on its own thread after the window, and is then deleted
// on this one, which waits a little for the display server meanwhile: the previous window's is
// let go before the next selection is measured, as it is no part of it (its poller is a timer
// of the application's).
void waitForEndedRenderers()
{
    QElapsedTimer clock;
    clock.start();
    while (!QCoreApplication::instance()->findChildren<QTimer*>(Qt::FindDirectChildrenOnly).isEmpty()
           && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The longest gap between two turns of the event loop while `done` is false.
template <class Done>
double runMeasuringStalls(Done done, int timeoutMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    double lastCpu = tracing ? threadCpuMs() : 0, lastQueued = tracing ? threadQueuedMs() : 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        const double cpu = tracing ? threadCpuMs() : 0, queued = tracing ? threadQueuedMs() : 0;
        if (tracing && (now - last > 10'000'000 || cpu - lastCpu > 3))
            fprintf(stderr, "gap %.1f ms (cpu %.1f, queued %.1f):%s\n", double(now - last) / 1e6, cpu - lastCpu,
                    queued - lastQueued, eventsOfTurn.c_str());
        eventsOfTurn.clear();
        last = now;
        lastCpu = cpu;
        lastQueued = queued;
    });
    tick.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return double(longest) / 1e6;
}

void BM_SelectMillionTriangleSTL(benchmark::State& benchState)
{
    static const QString path = waveSTL(QStringLiteral("wave-1m.stl"), 1'000'000);
    double scene = 0, analysis = 0, stall = 0, opens = 0, reads = 0;
    for (auto _ : benchState) {
        waitForEndedRenderers();
        Window window(benchState.range(0) != 0);
        Object3D* object = window.add(QStringLiteral("Vague"), path);
        (void)window.container->mainContext().save();
        window.state->snapshot().reloadAll();
        const int watcher = inotify_init1(IN_NONBLOCK);
        inotify_add_watch(watcher, QFile::encodeName(path).constData(), IN_OPEN);
        ObjectInsight* insight = window.insights->insight(*object);
        QElapsedTimer timer;
        timer.start();
        measuring = true;
        const double cpuBefore = threadCpuMs();
        window.select(object);
        // The selection's own turn of the event loop is a stall too.
        stall = std::max(stall, double(timer.nsecsElapsed()) / 1e6);
        if (tracing)
            fprintf(stderr, "selection's turn %.1f ms (cpu %.1f)\n", double(timer.nsecsElapsed()) / 1e6,
                    threadCpuMs() - cpuBefore);
        double sceneMs = 0;
        double analysisMs = 0;
        stall = std::max(stall, runMeasuringStalls([&] {
            const double now = double(timer.nsecsElapsed()) / 1e6;
            if (sceneMs == 0 && window.pane->state().liveDimensions())
                sceneMs = now;
            if (analysisMs == 0 && sceneMs > 0 && insight->meshAnalysis() && insight->meshAnalysis()->topology
                && !insight->isAnalyzingMesh() && window.showsIntegrity())
                analysisMs = now;
            // A little longer: the paint of what was shown last belongs to the stall too.
            return analysisMs > 0 && now - analysisMs > 50;
        }));
        measuring = false;
        analysis += analysisMs;
        scene += sceneMs;
        char buffer[4096];
        ssize_t length;
        while ((length = read(watcher, buffer, sizeof buffer)) > 0)
            for (char* p = buffer; p < buffer + length;) {
                auto* event = reinterpret_cast<inotify_event*>(p);
                opens += (event->mask & IN_OPEN) ? 1 : 0;
                p += sizeof(inotify_event) + event->len;
            }
        close(watcher);
        reads += window.analyzers.meshReads;
    }
    const double n = double(benchState.iterations());
    benchState.counters["scene_ms"] = scene / n;
    benchState.counters["analysis_ms"] = analysis / n;
    benchState.counters["longest_gui_stall_ms"] = stall;
    benchState.counters["file_opens"] = opens / n;
    benchState.counters["extra_mesh_reads"] = reads / n;
}
// inspector:1 is the window as the catalogue has it; inspector:0 the preview pane alone, to
// tell the two apart.
BENCHMARK(BM_SelectMillionTriangleSTL)->ArgName("inspector")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FiftyQuickSelections(benchmark::State& benchState)
{
    static const QString path = waveSTL(QStringLiteral("wave-20k.stl"), 20'000);
    double started = 0;
    for (auto _ : benchState) {
        Window window;
        QList<Object3D*> objects;
        for (int i = 0; i < 50; ++i)
            objects.append(window.add(QStringLiteral("Objet %1").arg(i), path));
        (void)window.container->mainContext().save();
        window.state->snapshot().reloadAll();
        int analysing = 0;
        for (Object3D* object : objects) {
            QObject::connect(window.insights->insight(*object), &ObjectInsight::isAnalyzingMeshChanged, [&] { ++analysing; });
            window.select(object);
            QElapsedTimer pause;
            pause.start();
            while (pause.elapsed() < 40)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        runMeasuringStalls([&] { return !window.insights->insight(*objects.last())->isAnalyzingMesh(); }, 20000);
        started += window.analyzers.meshReads;
    }
    benchState.counters["mesh_reads_started"] = started / double(benchState.iterations());
}
BENCHMARK(BM_FiftyQuickSelections)->Unit(benchmark::kMillisecond)->Iterations(1);

// Records, while a selection is measured, each event delivered (and those nested one level in
// it) taking 0.5 ms or more, with its wall and processor times.
class TracingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!tracing || !measuring)
            return QApplication::notify(receiver, event);
        QElapsedTimer timer;
        timer.start();
        const int type = int(event->type());
        // The receiver may be deleted by its own event.
        const char* className = receiver->metaObject()->className();
        const QString name = receiver->objectName();
        const double cpuBefore = threadCpuMs();
        const double queuedBefore = threadQueuedMs();
        ++eventDepth;
        const bool handled = QApplication::notify(receiver, event);
        --eventDepth;
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        const double cpu = threadCpuMs() - cpuBefore;
        const double queued = threadQueuedMs() - queuedBefore;
        if (ms >= 0.5 && eventDepth <= 1) {
            char line[200];
            snprintf(line, sizeof line, "\n  %s%.1f ms (cpu %.1f, queued %.1f) event %d %s %s", eventDepth ? "  " : "", ms, cpu,
                     queued, type, className, qPrintable(name));
            eventsOfTurn += line;
        }
        return handled;
    }
};

} // namespace

int main(int argc, char** argv)
{
    TracingApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
