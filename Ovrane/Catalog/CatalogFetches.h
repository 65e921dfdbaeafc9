#pragma once

#include "Core/Result.h"
#include "Persistence/PersistenceError.h"

#include <QList>

class Library;
class ModelContext;
class Object3D;
class Tag;

// Every store query of the catalogue state, in one place: the whole catalogue's objects,
// libraries and tag definitions, each by name in the store's text order (as people read names:
// numbers by value, letter case ignored).
namespace CatalogFetches {

Result<QList<Object3D*>, PersistenceError> objectsByName(ModelContext& context);
Result<QList<Library*>, PersistenceError> librariesByName(ModelContext& context);
Result<QList<Tag*>, PersistenceError> tagsByName(ModelContext& context);

} // namespace CatalogFetches
