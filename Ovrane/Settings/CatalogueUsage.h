#pragma once

#include "Core/Result.h"
#include "Persistence/PersistenceError.h"
#include "Persistence/PersistentIdentifier.h"
#include "Store/Tag.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class ModelContainer;
class ModelContext;
class QObject;

// What the tags and library panes count over the whole catalogue, read from the saved store
// in a context of its own, so it can run off the GUI thread: which objects use which tag
// names, and how many objects each library holds. Objects are fetched with their tags only.
struct CatalogueUsage {
    // Every tag name as stored on an object, duplicates collapsed (letter case kept).
    QSet<QString> usedTagNames;
    // Per tag key (`Tag::nameKey`), the row keys of the objects whose tags hold it (each once).
    QHash<QString, QList<qint64>> objectsByTag;
    // The store the keys belong to.
    QString storeIdentifier;
    // Per library, the number of its objects.
    QHash<PersistentIdentifier, int> libraryCounts;
    qint64 objectCount = 0;

    // The number of objects using a tag, in any of its forms.
    int tagCount(const QString& name) const { return int(objectsByTag.value(Tag::nameKey(name)).size()); }
    PersistentIdentifier objectIdentifier(qint64 key) const;

    enum class Parts { tags = 1, libraries = 2 };
    static Result<CatalogueUsage, PersistenceError> read(ModelContext& context, int parts);
    // The same on the pool, in a new context of the container; `done` runs on the receiver's
    // thread, unless the receiver is gone by then.
    static void readInBackground(ModelContainer& container, int parts, QObject* receiver,
                                 std::function<void(Result<CatalogueUsage, PersistenceError>)> done);
};
