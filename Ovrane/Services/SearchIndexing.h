#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

class Object3D;

// The desktop search index of the catalogue's objects. The three updates return at once; the
// search answers later with the `searchIdentifier` values of the matching objects and never
// fails (no match is an empty list). Used on the main thread.
class SearchIndexing {
public:
    virtual ~SearchIndexing() = default;

    // Replaces the index with these objects.
    virtual void reindex(const QList<Object3D*>& objects) = 0;
    virtual void index(Object3D& object) = 0;
    virtual void remove(const QStringList& searchIdentifiers) = 0;
    virtual QFuture<QStringList> search(const QString& query) = 0;
};
