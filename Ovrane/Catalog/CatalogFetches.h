#pragma once

#include "Catalog/CatalogRows.h"
#include "Core/Result.h"
#include "Persistence/PersistenceError.h"
#include "Persistence/StoredRows.h"
#include "Store/Object3D.h"

#include <QHash>
#include <QList>

#include <memory>
#include <optional>
#include <vector>

class Library;
class ModelContainer;
class ModelContext;
class Tag;

// Every store query of the catalogue state, in one place: the whole catalogue's objects,
// libraries and tag definitions, each by name in the store's text order (as people read names:
// numbers by value, letter case ignored).
namespace CatalogFetches {

// What the visible list, the counts and the sidebar read of every object (CatalogRows), and
// what the search index reads at a reload: the objects are fetched with these only, and the
// rest of a row comes when first read.
QList<Object3D::Property> listedObjectProperties();

// The properties of every object the catalogue's rows read at once (CatalogRows): decoded by
// the threads that read the rows.
QList<Object3D::Property> rowObjectProperties();

// The objects; a context that holds none yet reads them on a few threads (connections of their
// own) and makes them into its records in one pass.
Result<QList<Object3D*>, PersistenceError> objectsByName(ModelContext& context);
// The same in two halves, for a read that leaves the context's thread free: the rows read on
// the calling thread (any; the store's saved state), then taken in by the context on its own
// thread under the watch begun there before the read (ModelContext::watchChanges).
// With the flag, the values of rowObjectProperties() are decoded by the reading threads too.
Result<StoredRows, PersistenceError> readObjectsByName(ModelContainer& store, bool decodingRowProperties,
                                                      const CancellationToken& cancellation = CancellationToken::none());
// Which objects the libraries hold as the saved store says (unsaved changes not included).
using StoredMemberKeys = std::shared_ptr<const std::vector<qint64>>; // members' row keys, sorted
Result<StoredMemberKeys, PersistenceError> readStoredMemberKeys(ModelContext& context);
// Each library's number of objects, by its row key (none for an empty library).
Result<QHash<qint64, qint64>, PersistenceError> readStoredLibrarySizes(ModelContext& context);
// What a worker prepares for the first load: the rows, the catalogue's rows made from them and
// the libraries' membership (none when it could not be read).
struct ReadObjects {
    StoredRows rows;
    CatalogRows catalogRows;
    StoredMemberKeys memberKeys;
    std::optional<QHash<qint64, qint64>> librarySizes;
};
// A cancelled read stops between rows and fails as cancelled.
Result<ReadObjects, PersistenceError> readObjectsForCatalogue(ModelContainer& store,
                                                              const CancellationToken& cancellation = CancellationToken::none());
Result<QList<Object3D*>, PersistenceError> adoptObjects(ModelContext& context, StoredRows rows, quint64 watch);
// The records of an adoption, as objects.
Result<QList<Object3D*>, PersistenceError> asObjects(const Result<QList<Record*>, PersistenceError>& records);
Result<QList<Library*>, PersistenceError> librariesByName(ModelContext& context);
Result<QList<Tag*>, PersistenceError> tagsByName(ModelContext& context);

} // namespace CatalogFetches
