#pragma once

#include "Bookmarks/SecurityScopedAccess.h"
#include "Core/Result.h"
#include "Files/FileError.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QThread>
#include <QUrl>
#include <QThreadPool>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

template <class Future>
struct FutureValue;
template <class T>
struct FutureValue<QFuture<T>> {
    using type = T;
};

// How to reach a catalogue object's file (Object3D::FileAccess): its last known location, a
// bookmark to it, a function that receives a fresh bookmark made during resolution (called on
// the resolving thread, so it must be safe on any thread) and whether a fresh bookmark is made
// on every successful resolution rather than only when the bookmark is stale. A plain value:
// it may be resolved on any thread.
struct Object3DFileAccess {
    std::optional<QUrl> fileURL;
    std::optional<QByteArray> bookmarkData;
    std::function<void(const QByteArray&)> onRefreshedBookmark;
    bool regeneratesBookmark = false;

    struct Resolved {
        QUrl url;
        bool accessGranted = false; // stop scoped access on url when done
    };

    // The URL to use: none without a file URL; the file URL when there is no bookmark or it
    // cannot be resolved (not reported); otherwise the resolved URL with scoped access
    // started, after handing a fresh bookmark to onRefreshedBookmark when the bookmark was
    // stale or regeneratesBookmark is set (a bookmark that cannot be made is dropped).
    std::optional<Resolved> resolve() const;

    // The platform's "no such file" error of the asynchronous forms.
    static FileError noSuchFile() { return FileError{FileError::Kind::notFound, {}, ENOENT}; }

    // Runs work(url) with scoped access; none (and the work is not run) when resolve() gives
    // none. Access is stopped whether the work returns or throws. The work returns a value
    // (a Result to report its own failure).
    template <class Work>
    auto withAccess(Work&& work) const -> std::optional<std::invoke_result_t<Work, const QUrl&>>
    {
        const std::optional<Resolved> resolved = resolve();
        if (!resolved)
            return std::nullopt;
        SecurityScopedAccess::Guard guard(resolved->url, resolved->accessGranted);
        return std::forward<Work>(work)(resolved->url);
    }

    // Resolves and runs the work on the shared thread pool; fails with noSuchFile() without
    // running it when resolve() gives none.
    template <class Work>
    auto withAccessAsync(Work work) const -> QFuture<Result<std::invoke_result_t<Work, const QUrl&>, FileError>>
    {
        using Value = std::invoke_result_t<Work, const QUrl&>;
        auto promise = std::make_shared<QPromise<Result<Value, FileError>>>();
        QFuture<Result<Value, FileError>> future = promise->future();
        promise->start();
        QThreadPool::globalInstance()->start([access = *this, work = std::move(work), promise]() mutable {
            const std::optional<Resolved> resolved = access.resolve();
            if (!resolved) {
                promise->addResult(Result<Value, FileError>(fail(noSuchFile())));
            } else {
                SecurityScopedAccess::Guard guard(resolved->url, resolved->accessGranted);
                promise->addResult(Result<Value, FileError>(work(resolved->url)));
            }
            promise->finish();
        });
        return future;
    }

    // For asynchronous work (a function of the URL giving a QFuture): resolution, the start of
    // the work and the stop of access after it happen on the main thread; the work runs where
    // it chooses. Fails with noSuchFile() without starting the work when resolve() gives none.
    template <class Work>
    auto withAccessOnMainThread(Work work) const
        -> QFuture<Result<typename FutureValue<std::invoke_result_t<Work, const QUrl&>>::type, FileError>>
    {
        using Value = typename FutureValue<std::invoke_result_t<Work, const QUrl&>>::type;
        auto promise = std::make_shared<QPromise<Result<Value, FileError>>>();
        QFuture<Result<Value, FileError>> future = promise->future();
        promise->start();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [access = *this, work = std::move(work), promise]() mutable {
                const std::optional<Resolved> resolved = access.resolve();
                if (!resolved) {
                    promise->addResult(Result<Value, FileError>(fail(noSuchFile())));
                    promise->finish();
                    return;
                }
                auto guard = std::make_shared<SecurityScopedAccess::Guard>(resolved->url, resolved->accessGranted);
                work(resolved->url)
                    .then(QCoreApplication::instance(),
                          [promise, guard](const Value& value) mutable {
                              guard.reset(); // access stops on the main thread, before the result is given
                              promise->addResult(Result<Value, FileError>(value));
                              promise->finish();
                          })
                    .onFailed(QCoreApplication::instance(), [promise, guard]() mutable {
                        guard.reset();
                        promise->finish();
                    });
            },
            QThread::currentThread() == QCoreApplication::instance()->thread() ? Qt::DirectConnection : Qt::QueuedConnection);
        return future;
    }
};
