#include "Concurrency/BackgroundTask.h"
#include "Concurrency/WorkPools.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Turns the event loop until the future has finished (a few seconds at most).
template <class T>
bool finishes(const QFuture<T>& future)
{
    QDeadlineTimer deadline(10000);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents(); // the watchers' last signals
    return future.isFinished();
}

int threadNiceness()
{
    return getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
}

} // namespace

// The value itself comes back from the work run off the calling thread, and a continuation that starts more
// work flattens into one future.
TEST(BackgroundTask, RunValueHandsTheValueBackFromItsPool)
{
    QThread* worker = nullptr;
    QFuture<QString> first = BackgroundTask::runValue(WorkPools::snapshots(), [&worker] {
        worker = QThread::currentThread();
        return QStringLiteral("rendu");
    });
    QFuture<QString> chained = first
                                   .then(QCoreApplication::instance(),
                                         [](const QString& value) {
                                             if (value.isEmpty())
                                                 return BackgroundTask::ready(QString());
                                             return BackgroundTask::runValue(WorkPools::general(),
                                                                             [value] { return value + QStringLiteral(" et encodé"); });
                                         })
                                   .unwrap();
    while (!chained.isFinished())
        QCoreApplication::processEvents();
    EXPECT_EQ(chained.result(), QStringLiteral("rendu et encodé"));
    EXPECT_NE(worker, QThread::currentThread());
}

// Cancelling the future reaches work that is running (it asks between its steps and stops) and
// work still queued behind it (never run); neither keeps a value.
TEST(BackgroundTask, CancellingTheFutureStopsRunningWorkAndDropsQueuedWork)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    std::atomic<bool> started = false;
    std::atomic<bool> sawCancellation = false;
    QFuture<int> running = BackgroundTask::runCancellable(pool, [&](BackgroundTask::Handle& task) {
        started = true;
        const QDeadlineTimer deadline(10000);
        while (!task.isCancelled() && !deadline.hasExpired())
            QThread::msleep(1);
        sawCancellation = task.isCancelled();
        return 1;
    });
    std::atomic<bool> queuedRan = false;
    QFuture<int> queued = BackgroundTask::runCancellable(pool, [&](BackgroundTask::Handle&) {
        queuedRan = true;
        return 2;
    });
    while (!started)
        QThread::msleep(1);
    queued.cancel();
    running.cancel();
    pool.waitForDone();

    EXPECT_TRUE(sawCancellation);
    EXPECT_FALSE(queuedRan);
    for (const QFuture<int>& future : {running, queued}) {
        EXPECT_TRUE(future.isFinished());
        EXPECT_TRUE(future.isCanceled());
        EXPECT_EQ(future.resultCount(), 0);
    }
}

// Progress reported on the work's thread reaches a watcher on the GUI thread, in order, up to
// the last value; the value follows.
TEST(BackgroundTask, ProgressReachesTheWatcherInOrderUpToTheEnd)
{
    constexpr int steps = 200;
    std::atomic<bool> watched = false;
    QFuture<int> future = BackgroundTask::runCancellable(WorkPools::general(), [&](BackgroundTask::Handle& task) {
        while (!watched)
            QThread::msleep(1);
        task.setProgressRange(0, steps);
        for (int step = 1; step <= steps; ++step)
            task.setProgressValue(step);
        return steps;
    });
    QFutureWatcher<int> watcher;
    std::vector<int> seen;
    QObject::connect(&watcher, &QFutureWatcherBase::progressValueChanged, [&seen](int value) { seen.push_back(value); });
    watcher.setFuture(future);
    watched = true;

    ASSERT_TRUE(finishes(future));
    EXPECT_EQ(future.result(), steps);
    EXPECT_EQ(future.progressMaximum(), steps);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), steps);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

// Work handed to a lowered home runs below the caller, whichever form starts it.
TEST(BackgroundTask, WorkInALoweredHomeRunsLowered)
{
    const int expected = std::max(10, threadNiceness()); // a caller already lower stays as it is
    QFuture<int> cancellable = BackgroundTask::runCancellable(WorkPools::lowered(), [](BackgroundTask::Handle&) {
        return threadNiceness();
    });
    QFuture<int> plain = BackgroundTask::runValue(WorkPools::searchIndex(), [] { return threadNiceness(); });
    ASSERT_TRUE(finishes(cancellable));
    ASSERT_TRUE(finishes(plain));
    EXPECT_EQ(cancellable.result(), expected);
    EXPECT_EQ(plain.result(), expected);
}

// A value let go is destroyed on a worker, never on the thread that let it go.
TEST(BackgroundTask, AReleasedValueIsFreedOnAWorker)
{
    struct Witness {
        std::shared_ptr<std::atomic<QThread*>> freedOn = std::make_shared<std::atomic<QThread*>>(nullptr);
        Witness() = default;
        Witness(Witness&& other) noexcept : freedOn(std::exchange(other.freedOn, nullptr)) {}
        ~Witness()
        {
            if (freedOn)
                freedOn->store(QThread::currentThread());
        }
    };
    Witness witness;
    const std::shared_ptr<std::atomic<QThread*>> freedOn = witness.freedOn;
    BackgroundTask::release(std::move(witness));
    QDeadlineTimer deadline(10000);
    while (!freedOn->load() && !deadline.hasExpired())
        QThread::msleep(5);
    ASSERT_NE(freedOn->load(), nullptr);
    EXPECT_NE(freedOn->load(), QThread::currentThread());
}

// Steps on the GUI thread: the value given by the step that ends them (later calls do
// nothing); a cancelled future cancels the steps' token, and the steps end it; steps that drop
// their end leave the future cancelled rather than waiting.
TEST(BackgroundTask, StepsEndTheirFutureAndHearItsCancellation)
{
    QObject context;
    QFuture<int> valued = BackgroundTask::runSteps<int>(&context, [&context](const CancellationToken&, auto finish) {
        QTimer::singleShot(0, &context, [finish] {
            finish(3);
            finish(4);
        });
    });
    ASSERT_TRUE(finishes(valued));
    EXPECT_FALSE(valued.isCanceled());
    EXPECT_EQ(valued.results(), QList<int>{3});

    bool stepSawCancellation = false;
    auto* steps = new QTimer(&context);
    QFuture<void> cancelled = BackgroundTask::runSteps<void>(&context, [&](const CancellationToken& token, auto finish) {
        QObject::connect(steps, &QTimer::timeout, [&stepSawCancellation, steps, token, finish] {
            if (!token.isCancelled())
                return;
            stepSawCancellation = true;
            steps->stop();
            finish();
        });
        steps->start(1);
    });
    QCoreApplication::processEvents();
    EXPECT_FALSE(cancelled.isFinished());
    cancelled.cancel();
    ASSERT_TRUE(finishes(cancelled));
    EXPECT_TRUE(stepSawCancellation);

    QFuture<int> dropped = BackgroundTask::runSteps<int>(&context, [](const CancellationToken&, auto) {});
    EXPECT_TRUE(dropped.isFinished());
    EXPECT_TRUE(dropped.isCanceled());
}

// The receiver hears the value on its thread and always later, even from work that ended at
// once (a continuation attached after the end would run within the call); a receiver that is
// gone hears nothing.
TEST(BackgroundTask, RunForHandsTheValueToItsReceiverLaterAndNeverOnceItIsGone)
{
    QThreadPool pool;
    std::vector<int> heard;
    QThread* heardOn = nullptr;
    auto receiver = std::make_unique<QObject>();
    BackgroundTask::runFor(receiver.get(), pool, [] { return 5; }, [&](int value) {
        heard.push_back(value);
        heardOn = QThread::currentThread();
    });
    pool.waitForDone();
    EXPECT_TRUE(heard.empty());
    const QDeadlineTimer deadline(10000);
    while (heard.empty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(heard, std::vector<int>{5});
    EXPECT_EQ(heardOn, QThread::currentThread());

    std::atomic<bool> released = false;
    auto gone = std::make_unique<QObject>();
    BackgroundTask::runFor(gone.get(), pool, [&released] {
        while (!released)
            QThread::msleep(1);
        return 6;
    }, [&heard](int value) { heard.push_back(value); });
    gone.reset();
    released = true;
    pool.waitForDone();
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(heard, std::vector<int>{5});

    // Why: the plain form's continuation, attached after the end, runs within the call.
    bool ranWithin = false;
    QFuture<int> ended = BackgroundTask::runValue(pool, [] { return 7; });
    ended.waitForFinished();
    ended.then(receiver.get(), [&ranWithin](int) { ranWithin = true; });
    EXPECT_TRUE(ranWithin);
}
