// The catalogue grid on synthetic catalogues of 10,000 and 100,000 objects in a real store
// file, drawn off screen at 1200 × 760 like a main window's middle column:
//  - a model reset (the sort order flipped: the visible list recomputed, the model replaced,
//    the items laid out and the visible cells painted);
//  - a resize relayout (the column 700 and 900 pixels wide in turn, then painted);
//  - a fling through the whole grid (twenty scroll steps from the top to the end, one paint,
//    the visible-range update), with the per-item work started counted: only the items where
//    the fling stops get work; and the same fling frame by frame (each step painted and
//    synced with the display server: run it under xvfb-run for a per-frame figure on a real
//    display connection; without DISPLAY everything runs on the offscreen platform);
//  - the thumbnail pipeline: 1,000 distinct 320-pixel PNG thumbnails asked for at once, as
//    cells coming on screen ask; they decode off the GUI thread while a 1-ms timer measures the
//    longest the GUI thread went without running its events (wall clock, which the machine's
//    load stretches: read it against the idle baseline) and the thread's own CPU time per turn
//    of its event loop (the work it did between two frames; the frame budget is 16 ms);
//  - select all, and a switch between grid and list with everything selected, each with what
//    follows in the window (the grid repainted, the command surface read again by the toolbar
//    as the window's menus and toolbar read it): the goal is under 100 ms at 100,000 objects.
#include "Catalog/LibraryViewModel.h"
#include "CatalogWindow/CatalogGridView.h"
#include "CatalogWindow/CatalogItemModel.h"
#include "CatalogWindow/CatalogThumbnails.h"
#include "Commands/CatalogToolbar.h"
#include "Commands/CatalogWindowCommandsBuilder.h"
#include "Commands/CommandTargets.h"
#include "FileAccess/DeviceFileAccess.h"
#include "Insights/ObjectInsightsStore.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Services/SearchIndexing.h"
#include "Store/CatalogSchema.h"
#include "Store/Object3D.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <map>
#include <time.h>

namespace {

// The CPU time of the calling thread: what the GUI thread itself spends, whatever the load of
// the machine does to its wall-clock time.
double threadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

class NoSearchIndex : public SearchIndexing {
public:
    void reindex(ModelContext&) override {}
    void index(Object3D&) override {}
    void remove(const QStringList&) override {}
    QFuture<QStringList> search(const QString&) override { return {}; }
};

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

std::unique_ptr<ModelContainer> openStore(int count)
{
    auto container = ModelContainer::open(
        CatalogSchema::schema(), StoreConfiguration::file(folder().filePath(QStringLiteral("grid-%1.store").arg(count))));
    if (!container)
        qFatal("cannot open the store: %s", qPrintable(container.error().message));
    return std::move(*container);
}

void ensureStore(int count)
{
    static std::map<int, bool> made;
    if (std::exchange(made[count], true))
        return;
    auto container = openStore(count);
    ModelContext& context = container->mainContext();
    const QStringList extensions{"stl", "3mf", "obj", "ply", "glb"};
    for (int i = 0; i < count; ++i) {
        auto* object = new Object3D(QStringLiteral("Pièce %1").arg((i * 7919) % count), std::nullopt,
                                    extensions[i % extensions.size()], 1000 + (i * 31) % 997, QStringLiteral("Modèles"),
                                    std::nullopt, std::nullopt, std::nullopt);
        object->setRating(i % 6);
        context.insert(object);
    }
    if (!context.save())
        qFatal("cannot save the catalogue");
}

struct Grid {
    std::unique_ptr<ModelContainer> container;
    DeviceFileAccess deviceFiles{std::nullopt};
    NoSearchIndex searchIndex;
    std::unique_ptr<ObjectInsightsStore> insights;
    std::unique_ptr<LibraryViewModel> state;
    std::unique_ptr<CatalogGridView> view;
    // The window's command surface and the toolbar that reads it at every change.
    CatalogWindowRequests requests; // a window that answers none of them
    std::unique_ptr<CatalogCommandsSource> commands;
    std::unique_ptr<CatalogToolbar> toolbar;

    explicit Grid(int count)
    {
        ensureStore(count);
        container = openStore(count);
        insights = std::make_unique<ObjectInsightsStore>(deviceFiles);
        state = std::make_unique<LibraryViewModel>(container->mainContext(), *insights,
                                                   LibraryViewModel::Services{&searchIndex, nullptr, &deviceFiles, nullptr});
        state->snapshot().reloadAll();
        view = std::make_unique<CatalogGridView>(*state);
        view->resize(900, 760);
        view->show();
        commands = std::make_unique<CatalogCommandsSource>(
            [this] { return CatalogWindowCommandsBuilder::makeWindowCommands(*state, requests); });
        commands->watch(*state);
        toolbar = std::make_unique<CatalogToolbar>(*commands);
        settle();
    }
    // Runs the posted work (model refresh, layout batches, visible-range update) and paints.
    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        view->itemsView()->viewport()->repaint();
    }
};

// The grids made so far, one per size; main() drops them while the application object lives,
// since a view must go before it.
std::map<int, std::unique_ptr<Grid>>& grids()
{
    static std::map<int, std::unique_ptr<Grid>> made;
    return made;
}

Grid& grid(int count)
{
    auto& made = grids()[count];
    if (!made)
        made = std::make_unique<Grid>(count);
    return *made;
}

void BM_ModelReset(benchmark::State& run)
{
    Grid& g = grid(int(run.range(0)));
    bool byRating = false;
    for (auto _ : run) {
        byRating = !byRating;
        g.state->snapshot().setSortOrder(byRating ? CatalogSortOrder::rating : CatalogSortOrder::name);
        g.view->model().refresh();
        g.settle();
    }
    run.counters["rows"] = double(g.view->model().rowCount());
}

void BM_ResizeRelayout(benchmark::State& run)
{
    Grid& g = grid(int(run.range(0)));
    bool wide = false;
    for (auto _ : run) {
        wide = !wide;
        g.view->resize(wide ? 700 : 900, 760);
        g.settle();
    }
    g.view->resize(900, 760);
    g.settle();
    run.counters["columns"] = g.view->gridColumnCount();
}

void BM_FlingThroughTheGrid(benchmark::State& run)
{
    Grid& g = grid(int(run.range(0)));
    QScrollBar* bar = g.view->itemsView()->verticalScrollBar();
    int started = 0;
    int flings = 0;
    for (auto _ : run) {
        run.PauseTiming();
        bar->setValue(0);
        g.view->updateVisibleItems();
        const int before = g.view->itemWorkStartedCount();
        run.ResumeTiming();
        const int maximum = bar->maximum();
        for (int step = 1; step <= 20; ++step)
            bar->setValue(maximum * step / 20);
        g.settle();
        g.view->updateVisibleItems();
        started += g.view->itemWorkStartedCount() - before;
        ++flings;
    }
    run.counters["work_started_per_fling"] = double(started) / std::max(1, flings);
    run.counters["rows_on_screen"] = double(g.view->visibleRows().size());
}

// The same fling frame by frame, on the display the program runs on (Xvfb under xvfb-run):
// each of the twenty steps is one frame, timed from the scroll to the painted viewport handed
// to the display server and synced with it. The time is that of one frame (the mean); the
// counters give the slowest frame of the run.
void BM_FlingFrame(benchmark::State& run)
{
    Grid& g = grid(int(run.range(0)));
    QScrollBar* bar = g.view->itemsView()->verticalScrollBar();
    QWidget* viewport = g.view->itemsView()->viewport();
    double slowest = 0;
    for (auto _ : run) {
        bar->setValue(0);
        g.settle();
        const int maximum = bar->maximum();
        double total = 0;
        for (int step = 1; step <= 20; ++step) {
            QElapsedTimer frame;
            frame.start();
            bar->setValue(maximum * step / 20);
            viewport->repaint();
            QGuiApplication::sync();
            const double seconds = double(frame.nsecsElapsed()) / 1e9;
            total += seconds;
            slowest = std::max(slowest, seconds);
        }
        run.SetIterationTime(total / 20);
    }
    run.counters["slowest_frame_ms"] = slowest * 1e3;
    run.counters["on_x_display"] = QGuiApplication::platformName() == QLatin1String("xcb") ? 1 : 0;
}

QByteArray thumbnail(int index)
{
    QImage image(320, 320, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(index % 360, 120, 200));
    QPainter painter(&image);
    painter.setBrush(QColor::fromHsv((index * 7) % 360, 200, 160));
    painter.drawEllipse(QRect(40 + index % 50, 40, 220, 200));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Runs the GUI thread's event loop until `done` holds, measuring with a 1-ms timer the longest
// wall-clock gap between two of its turns, and the longest CPU time of the thread between
// waking up and waiting again (the work of one turn).
struct LoopMeasure {
    double longestGapMs = 0;
    double longestTurnCpuMs = 0;
};

LoopMeasure runLoop(const std::function<bool()>& done)
{
    LoopMeasure measure;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        measure.longestGapMs = std::max(measure.longestGapMs, double(now - last) / 1e6);
        last = now;
        if (done())
            loop.quit();
    });
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    double awake = threadMilliseconds();
    bool running = true;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &loop, [&] {
        if (!running) {
            awake = threadMilliseconds();
            running = true;
        }
    });
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
        if (running)
            measure.longestTurnCpuMs = std::max(measure.longestTurnCpuMs, threadMilliseconds() - awake);
        running = false;
    });
    tick.start();
    loop.exec();
    return measure;
}

void BM_ThumbnailPipeline1000(benchmark::State& run)
{
    std::vector<QByteArray> images;
    std::vector<PersistentIdentifier> identifiers;
    for (int index = 0; index < 1000; ++index) {
        images.push_back(thumbnail(index));
        identifiers.push_back(*PersistentIdentifier::fromText(QStringLiteral("x-ovrane-record://bench/Object3D/%1").arg(index + 1)));
    }
    LoopMeasure worst;
    for (auto _ : run) {
        CatalogThumbnails cache;
        int decoded = 0;
        QObject::connect(&cache, &CatalogThumbnails::thumbnailDecoded, [&] { ++decoded; });
        // The cells of a screenful ask in one paint; the answers arrive as decodes finish.
        for (size_t index = 0; index < images.size(); ++index)
            cache.cachedThumbnailImage(identifiers[index], images[index]);
        const LoopMeasure measure = runLoop([&] { return decoded == int(images.size()); });
        worst.longestGapMs = std::max(worst.longestGapMs, measure.longestGapMs);
        worst.longestTurnCpuMs = std::max(worst.longestTurnCpuMs, measure.longestTurnCpuMs);
    }
    run.counters["longest_gui_stall_ms"] = worst.longestGapMs;
    run.counters["longest_gui_turn_cpu_ms"] = worst.longestTurnCpuMs;
}

// Select all (as the keyboard shortcut does) with what follows before the next frame; then one
// object alone again, untimed.
void BM_SelectAll(benchmark::State& run)
{
    Grid& g = grid(int(run.range(0)));
    Object3D* first = g.state->snapshot().filteredObjects().first();
    qsizetype selected = 0;
    for (auto _ : run) {
        g.view->selectAll();
        g.settle();
        run.PauseTiming();
        selected = g.state->selection().selectedObjectIDs().size();
        g.state->selection().selectOnly(first);
        g.settle();
        run.ResumeTiming();
    }
    run.counters["selected"] = double(selected);
}

// The switch between grid and list with everything selected, and what follows before the next
// frame.
void BM_ModeSwitchAllSelected(benchmark::State& run)
{
    Grid& g = grid(int(run.range(0)));
    g.view->selectAll();
    g.settle();
    const double selected = double(g.state->selection().selectedObjectIDs().size());
    bool list = false;
    for (auto _ : run) {
        list = !list;
        g.state->snapshot().setDisplayMode(list ? CatalogDisplayMode::list : CatalogDisplayMode::grid);
        g.settle();
    }
    g.state->snapshot().setDisplayMode(CatalogDisplayMode::grid);
    g.state->selection().selectOnly(g.state->snapshot().filteredObjects().first());
    g.settle();
    run.counters["selected"] = selected;
}

// The same loop on an idle GUI thread for 2.5 s: the stall this machine shows with no decoding
// at all (scheduling under load), the footing the pipeline's wall-clock figure is read against.
void BM_IdleLoopBaseline(benchmark::State& run)
{
    LoopMeasure worst;
    for (auto _ : run) {
        QElapsedTimer clock;
        clock.start();
        const LoopMeasure measure = runLoop([&] { return clock.elapsed() >= 2500; });
        worst.longestGapMs = std::max(worst.longestGapMs, measure.longestGapMs);
        worst.longestTurnCpuMs = std::max(worst.longestTurnCpuMs, measure.longestTurnCpuMs);
    }
    run.counters["longest_gui_stall_ms"] = worst.longestGapMs;
    run.counters["longest_gui_turn_cpu_ms"] = worst.longestTurnCpuMs;
}

void sizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(10000)->Arg(100000);
}

} // namespace

BENCHMARK(BM_ModelReset)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResizeRelayout)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlingThroughTheGrid)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlingFrame)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SelectAll)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ModeSwitchAllSelected)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThumbnailPipeline1000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleLoopBaseline)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // Off screen unless a display is given (BM_FlingFrame's frames are meant for one).
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    grids().clear();
    return 0;
}
