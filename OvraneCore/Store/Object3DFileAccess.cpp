#include "Store/Object3DFileAccess.h"

#include "Bookmarks/Bookmark.h"

std::optional<Object3DFileAccess::Resolved> Object3DFileAccess::resolve() const
{
    if (!fileURL)
        return std::nullopt;
    if (!bookmarkData)
        return Resolved{*fileURL, false};
    auto resolved = Bookmark::resolve(*bookmarkData);
    if (!resolved)
        return Resolved{*fileURL, false};
    const bool granted = SecurityScopedAccess::start(resolved->url);
    if ((resolved->isStale || regeneratesBookmark) && onRefreshedBookmark) {
        if (auto fresh = Bookmark::create(resolved->url))
            onRefreshedBookmark(*fresh);
    }
    return Resolved{resolved->url, granted};
}
