#pragma once

#include "Services/SearchIndexing.h"

// The catalogue's search service: forwards to the search index manager.
class DesktopSearchIndex final : public SearchIndexing {
public:
    void reindex(ModelContext& context) override;
    void index(Object3D& object) override;
    void remove(const QStringList& searchIdentifiers) override;
    QFuture<QStringList> search(const QString& query) override;
};
