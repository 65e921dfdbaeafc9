#include "Catalog/CatalogFetches.h"

#include "Persistence/ModelContainer.h"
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

QList<Object3D::Property> rowObjectProperties()
{
    using P = Object3D::Property;
    return {P::name,     P::searchIdentifier, P::fileExtension, P::tags,      P::fileSize,
            P::creationDate, P::fileCreationDate, P::rating,    P::isFavorite};
}

Result<StoredRows, PersistenceError> readObjectsByName(ModelContainer& store, bool decodingRowProperties)
{
    auto descriptor = FetchDescriptor<Object3D>::sorted({SortDescriptor<Object3D>{Object3D::Property::name, true}});
    descriptor.propertiesToFetch = listedObjectProperties();
    QList<int> decoded;
    if (decodingRowProperties) {
        for (Object3D::Property property : rowObjectProperties())
            decoded.append(int(property));
    }
    return ModelContext::readRowsInParallel(store, QString::fromLatin1(Object3D::entityName), descriptor, decoded);
}

Result<ReadObjects, PersistenceError> readObjectsForCatalogue(ModelContainer& store)
{
    auto rows = readObjectsByName(store, true);
    if (!rows)
        return fail(rows.error());
    ReadObjects read{std::move(*rows), {}};
    read.catalogRows = CatalogRows::prepared(read.rows);
    return read;
}

Result<QList<Object3D*>, PersistenceError> asObjects(const Result<QList<Record*>, PersistenceError>& records)
{
    if (!records)
        return fail(records.error());
    QList<Object3D*> typed;
    typed.reserve(records->size());
    for (Record* record : std::as_const(*records))
        typed.append(static_cast<Object3D*>(record));
    return typed;
}

Result<QList<Object3D*>, PersistenceError> adoptObjects(ModelContext& context, StoredRows rows, quint64 watch)
{
    return asObjects(context.adoptRows(std::move(rows), watch));
}

Result<QList<Object3D*>, PersistenceError> objectsByName(ModelContext& context)
{
    // A context that holds the objects already makes no records: its own read costs less than
    // decoding rows it would not use.
    if (context.registeredCount(QString::fromLatin1(Object3D::entityName)) > 0) {
        auto descriptor = FetchDescriptor<Object3D>::sorted({SortDescriptor<Object3D>{Object3D::Property::name, true}});
        descriptor.propertiesToFetch = listedObjectProperties();
        return context.fetch<Object3D>(descriptor);
    }
    const quint64 watch = context.watchChanges();
    // Waited for: only the order's values are decoded, the rest when first read.
    auto rows = readObjectsByName(context.container(), false);
    if (!rows) {
        context.stopWatchingChanges(watch);
        return fail(rows.error());
    }
    return adoptObjects(context, std::move(*rows), watch);
}
Result<QList<Library*>, PersistenceError> librariesByName(ModelContext& context) { return allByName<Library>(context); }
Result<QList<Tag*>, PersistenceError> tagsByName(ModelContext& context) { return allByName<Tag>(context); }

} // namespace CatalogFetches
