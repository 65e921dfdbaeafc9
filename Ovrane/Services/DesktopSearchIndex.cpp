#include "Services/DesktopSearchIndex.h"

#include "Search/SearchIndexManager.h"

void DesktopSearchIndex::reindex(const QList<Object3D*>& objects)
{
    SearchIndexManager::reindexCatalog(objects);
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
