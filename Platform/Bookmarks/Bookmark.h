#pragma once

#include "Bookmarks/BookmarkError.h"
#include "Bookmarks/MountTable.h"
#include "Core/Result.h"

#include <QByteArray>
#include <QUrl>

// Bookmarks to files: how the catalogue finds a file again after it was renamed on the way in,
// replaced, or its disk mounted under another folder. A bookmark is a small versioned blob
// ("OVBM", version 1) holding the absolute path, the file's device and inode, the identifier of
// its filesystem (UUID) and the path relative to that filesystem's root. Every bookmark is made
// with PlatformBookmark::creationOptions and resolved with PlatformBookmark::resolutionOptions.
namespace Bookmark {

struct Resolved {
    QUrl url;
    // The file was found, but not as the bookmark described it (another inode: the file was
    // replaced; another folder: its filesystem is mounted elsewhere). Make a new bookmark.
    bool isStale = false;
};

inline constexpr int maximumSize = 3 * 4096 + 64;

// A bookmark of an existing local file (the URL must be a file URL).
Result<QByteArray, BookmarkError> create(const QUrl& url, const MountTable& mounts = MountTable::system());
// The same for a file already examined: its absolute, clean path and the device and inode its
// status gave, against a mount list read once (a folder scan makes thousands of bookmarks).
Result<QByteArray, BookmarkError> create(const QString& path, quint64 device, quint64 inode, const QList<MountEntry>& mounts);

// Resolution: the recorded path first (stale when the inode changed), then the same path on
// each mount of the recorded filesystem (stale). A file found nowhere is an error.
Result<Resolved, BookmarkError> resolve(const QByteArray& bookmark, const MountTable& mounts = MountTable::system());

} // namespace Bookmark
