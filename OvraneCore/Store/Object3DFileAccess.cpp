#include "Store/Object3DFileAccess.h"

#include "Bookmarks/Bookmark.h"

std::optional<QUrl> Object3DFileAccess::resolve() const
{
    if (!fileURL)
        return std::nullopt;
    if (!bookmarkData)
        return *fileURL;
    auto resolved = Bookmark::resolve(*bookmarkData);
    if (!resolved)
        return *fileURL;
    if ((resolved->isStale || regeneratesBookmark) && onRefreshedBookmark) {
        if (auto fresh = Bookmark::create(resolved->url))
            onRefreshedBookmark(*fresh);
    }
    return resolved->url;
}
