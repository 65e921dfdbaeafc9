#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

class ModelContext;
class Object3D;

// The desktop search index of the catalogue's objects. The three updates return at once; the
// search answers later with the `searchIdentifier` values of the matching objects and never
// fails (no match is an empty list). Used on the main thread.
class SearchIndexing {
public:
    virtual ~SearchIndexing() = default;

    // Brings the index in line with the objects saved in the context's store (read apart from
    // the context, which is used on the main thread only).
    virtual void reindex(ModelContext& context) = 0;
    virtual void index(Object3D& object) = 0;
    virtual void remove(const QStringList& searchIdentifiers) = 0;
    virtual QFuture<QStringList> search(const QString& query) = 0;
};
