#pragma once

#include <QByteArray>
#include <QUrl>

#include <functional>
#include <optional>
#include <type_traits>

// How to reach a catalogue object's file (Object3D::FileAccess): its last known location, a
// bookmark to it, a function that receives a fresh bookmark made during resolution (called on
// the resolving thread, so it must be safe on any thread) and whether a fresh bookmark is made
// on every successful resolution rather than only when the bookmark is stale. A plain value:
// it may be resolved on any thread. A file reached here needs no grant to be opened, so the
// URL is all a caller gets; work that runs elsewhere resolves first and takes the URL along.
struct Object3DFileAccess {
    std::optional<QUrl> fileURL;
    std::optional<QByteArray> bookmarkData;
    std::function<void(const QByteArray&)> onRefreshedBookmark;
    bool regeneratesBookmark = false;

    // The URL to use: where the file is reached (reachable()), else the recorded location (none
    // without one) for the caller to report. A fresh bookmark goes to onRefreshedBookmark when
    // the bookmark was stale or regeneratesBookmark is set (a bookmark that cannot be made is
    // dropped).
    std::optional<QUrl> resolve() const;
    // The one rule for whether this computer reaches the file, for the availability checks,
    // the command line's missing files and the preview alike: where the bookmark finds it, else
    // the recorded location when a file is there (when the bookmark does not resolve, or this
    // computer has none, as for an object another computer brought); none otherwise. Any thread.
    std::optional<QUrl> reachable() const;

    // Runs work(url) on the resolved URL; none (and the work is not run) when resolve() gives
    // none. The work returns a value (a Result to report its own failure).
    template <class Work>
    auto withAccess(Work&& work) const -> std::optional<std::invoke_result_t<Work, const QUrl&>>
    {
        const std::optional<QUrl> url = resolve();
        if (!url)
            return std::nullopt;
        return std::forward<Work>(work)(*url);
    }
};
