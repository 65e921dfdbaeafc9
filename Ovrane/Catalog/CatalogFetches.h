#pragma once

#include "Core/Result.h"
#include "Persistence/PersistenceError.h"
#include "Store/Object3D.h"

#include <QList>

class Library;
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

Result<QList<Object3D*>, PersistenceError> objectsByName(ModelContext& context);
Result<QList<Library*>, PersistenceError> librariesByName(ModelContext& context);
Result<QList<Tag*>, PersistenceError> tagsByName(ModelContext& context);

} // namespace CatalogFetches
