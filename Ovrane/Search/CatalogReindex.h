#pragma once

#include "Core/Result.h"
#include "Persistence/PersistenceError.h"
#include "Search/SearchableItem.h"

#include <QList>

#include <atomic>

class ModelContainer;
class SearchIndex;

// Bringing the desktop search index in line with the objects saved in the catalogue, on the
// calling thread (the index's own). The objects are read through a connection of their own,
// one pass over the columns an entry is made of (no record is made), as one read of the
// store; each entry's digest is compared with the one the index keeps, and only the entries
// added, changed or removed are written, in one transaction. Nothing is written when the store
// cannot be read, when the index refuses a write, or once `stop` is raised.
namespace CatalogReindex {

struct Outcome {
    qsizetype written = 0; // entries added or changed
    qsizetype removed = 0; // entries of objects gone from the catalogue
    bool stopped = false;

    bool changedIndex() const { return written > 0 || removed > 0; }
};

Result<Outcome, PersistenceError> run(ModelContainer& store, SearchIndex& index, const std::atomic<bool>& stop);

// Every saved object's entry (the in-memory index of UI tests is replaced whole with them);
// none once `stop` is raised.
Result<QList<SearchableItem>, PersistenceError> entries(ModelContainer& store, const std::atomic<bool>& stop);

} // namespace CatalogReindex
