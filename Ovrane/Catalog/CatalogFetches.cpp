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

QList<Object3D::Property> listedObjectProperties()
{
    using P = Object3D::Property;
    return {P::name,     P::searchIdentifier, P::fileExtension,    P::tags,        P::fileSize, P::creationDate,
            P::fileCreationDate, P::rating,   P::isFavorite,       P::notes,       P::sourceFolderName,
            P::printerName,      P::material, P::source,           P::license,     P::aiTags};
}

Result<QList<Object3D*>, PersistenceError> objectsByName(ModelContext& context)
{
    auto descriptor = FetchDescriptor<Object3D>::sorted({SortDescriptor<Object3D>{Object3D::Property::name, true}});
    descriptor.propertiesToFetch = listedObjectProperties();
    return context.fetch<Object3D>(descriptor);
}
Result<QList<Library*>, PersistenceError> librariesByName(ModelContext& context) { return allByName<Library>(context); }
Result<QList<Tag*>, PersistenceError> tagsByName(ModelContext& context) { return allByName<Tag>(context); }

} // namespace CatalogFetches
