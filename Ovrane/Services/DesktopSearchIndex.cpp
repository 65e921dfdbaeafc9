/*
 * Adapts the search service interface to the search index manager's functions, keeping no state of
 * its own.
 */
#include "Services/DesktopSearchIndex.h"

#include "Search/SearchIndexManager.h"

#include "Persistence/ModelContext.h"

void DesktopSearchIndex::reindex(ModelContext& context)
{
    // Passes the context's container, not the context: the manager reads the store through its own
    // connection, on another thread.
    SearchIndexManager::reindexCatalog(context.container());
}

void DesktopSearchIndex::index(Object3D& object)
{
    SearchIndexManager::indexObject(object);
}

void DesktopSearchIndex::remove(const QStringList& searchIdentifiers)
{
    SearchIndexManager::removeFromIndex(searchIdentifiers);
}

QFuture<QStringList> DesktopSearchIndex::search(const QString& query)
{
    return SearchIndexManager::search(query);
}
