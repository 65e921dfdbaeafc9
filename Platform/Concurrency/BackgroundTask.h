#pragma once

#include "Concurrency/BackgroundPriority.h"
#include "Concurrency/CancellationToken.h"
#include "Concurrency/WorkPools.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>
#include <utility>

// The one helper that hands the value of background work back: runs the work on a home of
// WorkPools (the general pool unless told; at the home's priority) and gives its value as a
// future (held through a shared pointer, so any value type will do; runValue gives the value
// itself; runCancellable hands the work a handle on its future); continue on the GUI thread
// with future.then(contextObject, …), and flatten a continuation that starts more work with
// unwrap(). A continuation attached once the work has ended runs at once, within the call that
// attaches it: runFor hands the value to one object, always later. runSteps gives a future to
// work that goes on in steps on the GUI thread and ends in a callback; release lets a large
// value go on a worker. Whatever the form, a
// future whose work never gets to run (the pool's queue cleared as the application quits) ends
// cancelled, never left waiting.
namespace BackgroundTask {

// What work started by runCancellable sees of its future, on the work's thread.
class Handle {
public:
    // Whether the future was cancelled: the work should stop, its value is no longer kept.
    virtual bool isCancelled() const = 0;
    // The progress the future's watchers see: the range first (0 to 0 until set), then the
    // values reached in it.
    virtual void setProgressRange(int minimum, int maximum) = 0;
    virtual void setProgressValue(int value) = 0;

protected:
    ~Handle() = default;
};

namespace Detail {

template <class Value>
class PromiseHandle final : public Handle {
public:
    bool isCancelled() const override { return promise.isCanceled(); }
    void setProgressRange(int minimum, int maximum) override { promise.setProgressRange(minimum, maximum); }
    void setProgressValue(int value) override { promise.setProgressValue(value); }

    QPromise<Value> promise;
};

// Starts the task in the pool, its thread lowered first when the pool is a lowered home.
template <class Task>
void start(QThreadPool& pool, Task task)
{
    if (WorkPools::lowersItsThreads(pool)) {
        pool.start([task = std::move(task)]() mutable {
            BackgroundPriority::lowerCurrentThread();
            task();
        });
    } else {
        pool.start(std::move(task));
    }
}

} // namespace Detail

template <class Work>
auto run(QThreadPool& pool, Work work) -> QFuture<std::shared_ptr<std::invoke_result_t<Work>>>
{
    using Value = std::invoke_result_t<Work>;
    auto promise = std::make_shared<QPromise<std::shared_ptr<Value>>>();
    QFuture<std::shared_ptr<Value>> future = promise->future();
    promise->start();
    Detail::start(pool, [promise, work = std::move(work)]() mutable {
        promise->addResult(std::make_shared<Value>(work()));
        promise->finish();
    });
    return future;
}

template <class Work>
auto run(Work work) -> QFuture<std::shared_ptr<std::invoke_result_t<Work>>>
{
    return run(WorkPools::general(), std::move(work));
}

// As run, with the value itself in the future, for work whose value copies cheaply (Qt's
// futures hand out copies); a continuation may return such a future, flattened by unwrap().
template <class Work>
auto runValue(QThreadPool& pool, Work work) -> QFuture<std::invoke_result_t<Work>>
{
    using Value = std::invoke_result_t<Work>;
    auto promise = std::make_shared<QPromise<Value>>();
    QFuture<Value> future = promise->future();
    promise->start();
    Detail::start(pool, [promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

// As runValue, for work that stops when its future is cancelled or shows its progress:
// work(handle) asks the handle between its steps. Work cancelled before it started is not run;
// a cancelled future keeps no value (its continuations do not run).
template <class Work>
auto runCancellable(QThreadPool& pool, Work work) -> QFuture<std::invoke_result_t<Work, Handle&>>
{
    using Value = std::invoke_result_t<Work, Handle&>;
    auto handle = std::make_shared<Detail::PromiseHandle<Value>>();
    QFuture<Value> future = handle->promise.future();
    handle->promise.start();
    Detail::start(pool, [handle, work = std::move(work)]() mutable {
        if (!handle->isCancelled()) {
            if constexpr (std::is_void_v<Value>)
                work(*handle);
            else
                handle->promise.addResult(work(*handle));
        }
        handle->promise.finish();
    });
    return future;
}

// Runs the work in the pool and hands its value to done(value) on the receiver's thread, always
// later (never within this call, even when the work is quick); nothing is handed over once the
// receiver is gone. Called on the receiver's thread. For work whose answer only the receiver
// waits for.
template <class Work, class Done>
void runFor(QObject* receiver, QThreadPool& pool, Work work, Done done)
{
    using Value = std::invoke_result_t<Work>;
    // The watcher hears the end through the receiver's event loop and goes with the receiver.
    auto* watcher = new QFutureWatcher<std::shared_ptr<Value>>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)]() mutable {
        watcher->deleteLater();
        const QFuture<std::shared_ptr<Value>> future = watcher->future();
        if (future.resultCount() > 0)
            done(std::move(*future.result()));
    });
    watcher->setFuture(run(pool, std::move(work)));
}

// A future for work that goes on in steps on the context object's thread and ends in a
// callback (batches queued on the event loop, another service's answer); called on that
// thread. start(token, finish) is called at once; finish(value) (finish() for a future without
// value) ends the future on the thread it is called on; later calls do nothing. Cancelling
// the future cancels the token as soon as the context's thread hears of it, so the steps can
// stop (they still call finish). When every copy of finish is dropped uncalled, the future
// ends cancelled.
template <class Value, class Start>
QFuture<Value> runSteps(QObject* context, Start start)
{
    auto promise = std::make_shared<QPromise<Value>>();
    QFuture<Value> future = promise->future();
    promise->start();
    auto finish = [promise](auto&&... value) {
        if (promise->future().isFinished())
            return;
        if constexpr (!std::is_void_v<Value>)
            promise->addResult(std::forward<decltype(value)>(value)...);
        promise->finish();
    };
    const CancellationSource cancellation;
    start(cancellation.token(), std::move(finish));
    promise.reset(); // finish holds it now: a start that dropped finish has ended the future
    if (context && !future.isFinished()) {
        auto* watcher = new QFutureWatcher<Value>(context);
        QObject::connect(watcher, &QFutureWatcherBase::canceled, watcher, [cancellation] { cancellation.cancel(); });
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
        watcher->setFuture(future);
    }
    return future;
}

// A future that already holds its value.
// Lets a large value go on a worker of the lowered home, its memory given back there and not
// on the calling thread: the rows of a catalogue a read handed over, a list it replaced (tens of
// milliseconds for 100,000 rows). The value must be used by nobody else any more.
template <class Value>
void release(Value value)
{
    auto held = std::make_shared<Value>(std::move(value));
    Detail::start(WorkPools::lowered(), [held]() mutable { held.reset(); });
}

template <class Value>
QFuture<Value> ready(Value value)
{
    QPromise<Value> promise;
    QFuture<Value> future = promise.future();
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return future;
}

// A future with no value that is already finished.
inline QFuture<void> done()
{
    QPromise<void> promise;
    QFuture<void> future = promise.future();
    promise.start();
    promise.finish();
    return future;
}

} // namespace BackgroundTask
