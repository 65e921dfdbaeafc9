/*
 * Finds a usable URL by trying the bookmark, then the recorded path, and renews the bookmark on
 * the way when asked to.
 */
#include "Store/Object3DFileAccess.h"

#include "Bookmarks/Bookmark.h"

#include <QFileInfo>

std::optional<QUrl> Object3DFileAccess::resolve() const
{
    if (std::optional<QUrl> url = reachable())
        return url;
    // Nothing there: the recorded location, for the caller to say what is missing.
    return fileURL;
}

std::optional<QUrl> Object3DFileAccess::reachable() const
{
    if (bookmarkData) {
        if (auto resolved = Bookmark::resolve(*bookmarkData)) {
            // Without a receiver no fresh bookmark is made, even when the old one is stale.
            if ((resolved->isStale || regeneratesBookmark) && onRefreshedBookmark) {
                if (auto fresh = Bookmark::create(resolved->url))
                    onRefreshedBookmark(*fresh);
            }
            return resolved->url;
        }
    }
    // Only local files can be checked on disk.
    if (fileURL && fileURL->isLocalFile() && QFileInfo::exists(fileURL->toLocalFile()))
        return fileURL;
    return std::nullopt;
}
