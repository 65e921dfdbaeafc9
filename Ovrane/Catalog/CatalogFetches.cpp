#include "Catalog/CatalogFetches.h"

#include "Persistence/ModelContext.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/Tag.h"

namespace {

template <class T>
Result<QList<T*>, PersistenceError> allByName(ModelContext& context)
{
    return context.fetch<T>(FetchDescriptor<T>::sorted({SortDescriptor<T>{T::Property::name, true}}));
}

} // namespace

namespace CatalogFetches {

Result<QList<Object3D*>, PersistenceError> objectsByName(ModelContext& context) { return allByName<Object3D>(context); }
Result<QList<Library*>, PersistenceError> librariesByName(ModelContext& context) { return allByName<Library>(context); }
Result<QList<Tag*>, PersistenceError> tagsByName(ModelContext& context) { return allByName<Tag>(context); }

} // namespace CatalogFetches
