#pragma once

#include "Services/SearchIndexing.h"

#include <QHash>
#include <QString>

// A search index kept in memory for the run: each object's name, tags, printer, material,
// source and notes, folded to lower case without accents. A query matches the objects whose
// text holds every word of it. It answers at once. It stands in while the desktop search index
// is not there.
class InMemorySearchIndex : public SearchIndexing {
public:
    void reindex(const QList<Object3D*>& objects) override;
    void index(Object3D& object) override;
    void remove(const QStringList& searchIdentifiers) override;
    QFuture<QStringList> search(const QString& query) override;

    // Lower case, accents taken off.
    static QString fold(const QString& text);

private:
    QHash<QString, QString> m_textByIdentifier;
};
