#pragma once

#include "Concurrency/WorkPools.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>

// The one helper that hands the value of background work back: runs the work on a home of
// WorkPools (the general pool unless told) and gives its value as a future (held through a
// shared pointer, so any value type will do; runValue gives the value itself); continue on the
// GUI thread with future.then(contextObject, …).
namespace BackgroundTask {

template <class Work>
auto run(QThreadPool& pool, Work work) -> QFuture<std::shared_ptr<std::invoke_result_t<Work>>>
{
    using Value = std::invoke_result_t<Work>;
    auto promise = std::make_shared<QPromise<std::shared_ptr<Value>>>();
    QFuture<std::shared_ptr<Value>> future = promise->future();
    promise->start();
    pool.start([promise, work = std::move(work)]() mutable {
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
    pool.start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

// A future that already holds its value.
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
