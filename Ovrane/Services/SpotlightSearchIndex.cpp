/*
 * Forwards each call unchanged to the matching `SearchIndexManager` function; nothing is cached,
 * checked or reordered here, so empty lists and queries reach the manager as they are.
 */
#include "Services/SpotlightSearchIndex.h"

#include "Search/SearchIndexManager.h"

void SpotlightSearchIndex::reindex(const QList<Object3D*>& objects)
{
    SearchIndexManager::reindexCatalog(objects);
}

void SpotlightSearchIndex::index(Object3D& object)
{
    SearchIndexManager::indexObject(object);
}

void SpotlightSearchIndex::remove(const QStringList& searchIdentifiers)
{
    SearchIndexManager::removeFromIndex(searchIdentifiers);
}

QFuture<QStringList> SpotlightSearchIndex::search(const QString& query)
{
    return SearchIndexManager::search(query);
}
