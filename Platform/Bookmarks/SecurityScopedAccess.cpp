/*
 * Grants every access by raising one process-wide atomic counter, which each stop lowers again.
 */
#include "Bookmarks/SecurityScopedAccess.h"

#include <atomic>

namespace {
std::atomic<int> active{0};
}

bool SecurityScopedAccess::start(const QUrl&)
{
    ++active;
    return true;
}

void SecurityScopedAccess::stop(const QUrl&) { --active; }

int SecurityScopedAccess::activeCount() { return active.load(); }
