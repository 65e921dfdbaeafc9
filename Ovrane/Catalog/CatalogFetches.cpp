/*
 * Reads the catalogue's objects, libraries and tag definitions from the store, by name, and
 * prepares what the first load needs. The objects can come in one call, objectsByName, or in two
 * halves: readObjectsForCatalogue reads rows and prepares derived data, and adoptObjects later
 * turns the rows into records of a context. For the second way a watch must be begun on that
 * context before the rows are read, and its number handed to the adoption. Failures come back as
 * results, except that the first load goes on without the membership when that cannot be read.
 */
#include "Catalog/CatalogFetches.h"

#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/Tag.h"

#include <algorithm>

namespace {

// Shared by libraries and tags, which are fetched without a property list, unlike the objects.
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
    // Each of these is in listedObjectProperties() too. One added here alone would be decoded by
    // the reading threads without being among the properties to fetch.
    return {P::name,     P::searchIdentifier, P::fileExtension, P::tags,      P::fileSize,
            P::creationDate, P::fileCreationDate, P::rating,    P::isFavorite};
}

Result<StoredRows, PersistenceError> readObjectsByName(ModelContainer& store, bool decodingRowProperties,
                                                      const CancellationToken& cancellation)
{
    // Same order and same properties as the fetch in objectsByName(), so that both roads give the
    // same list; a change to one belongs in the other.
    auto descriptor = FetchDescriptor<Object3D>::sorted({SortDescriptor<Object3D>{Object3D::Property::name, true}});
    descriptor.propertiesToFetch = listedObjectProperties();
    descriptor.cancellation = cancellation;
    QList<int> decoded;
    if (decodingRowProperties) {
        for (Object3D::Property property : rowObjectProperties())
            decoded.append(int(property));
    }
    return ModelContext::readRowsInParallel(store, QString::fromLatin1(Object3D::entityName), descriptor, decoded);
}

Result<StoredMemberKeys, PersistenceError> readStoredMemberKeys(ModelContext& context)
{
    // One scan of the membership table, where reading the libraries makes every membership
    // into records first.
    std::vector<qint64> keys;
    // The count is dropped: a key being reported at all is what makes the object a member.
    auto read = context.forEachStoredRelationshipCount(QString::fromLatin1(Object3D::entityName), QStringLiteral("libraries"),
                                                       [&keys](qint64 key, qint64) { keys.push_back(key); });
    if (!read)
        return fail(read.error());
    // A sorted array: 100,000 members are found by halving, without a table to build.
    if (!std::is_sorted(keys.cbegin(), keys.cend()))
        std::sort(keys.begin(), keys.end());
    return std::make_shared<const std::vector<qint64>>(std::move(keys));
}

Result<QHash<qint64, qint64>, PersistenceError> readStoredLibrarySizes(ModelContext& context)
{
    return context.storedRelationshipCounts(QString::fromLatin1(Library::entityName), QStringLiteral("objects"));
}

Result<ReadObjects, PersistenceError> readObjectsForCatalogue(ModelContainer& store, const CancellationToken& cancellation)
{
    auto rows = readObjectsByName(store, true, cancellation);
    if (!rows)
        return fail(rows.error());
    // Tested between the costly steps, so a cancelled load does not go on to prepare catalogue
    // rows.
    if (cancellation.isCancelled())
        return fail(PersistenceError{PersistenceError::Kind::cancelled, 0, {}});
    ReadObjects read{std::move(*rows), {}, {}, {}};
    // Made from read.rows, because the local result was moved from just above.
    read.catalogRows = CatalogRows::prepared(read.rows);
    if (cancellation.isCancelled())
        return fail(PersistenceError{PersistenceError::Kind::cancelled, 0, {}});
    // The sidebar's counts ask for the membership first thing: read here too.
    if (auto context = store.makeContext()) {
        // A failed read here does not fail the load: the keys stay null or the sizes unset.
        // Whoever uses them must tell that from an empty value, which means that there are no
        // members.
        if (auto keys = readStoredMemberKeys(**context))
            read.memberKeys = std::move(*keys);
        if (auto sizes = readStoredLibrarySizes(**context))
            read.librarySizes = std::move(*sizes);
    }
    return read;
}

Result<QList<Object3D*>, PersistenceError> asObjects(const Result<QList<Record*>, PersistenceError>& records)
{
    if (!records)
        return fail(records.error());
    QList<Object3D*> typed;
    typed.reserve(records->size());
    // The cast is unchecked: every record given must be an Object3D, as those adopted from rows of
    // that entity are.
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
    // Begun before the read, so that the adoption can take account of changes made while the rows
    // were being read.
    const quint64 watch = context.watchChanges();
    // Waited for: only the order's values are decoded, the rest when first read.
    auto rows = readObjectsByName(context.container(), false);
    if (!rows) {
        // No adoption will follow to take the watch over, so it is ended here.
        context.stopWatchingChanges(watch);
        return fail(rows.error());
    }
    return adoptObjects(context, std::move(*rows), watch);
}
Result<QList<Library*>, PersistenceError> librariesByName(ModelContext& context) { return allByName<Library>(context); }
Result<QList<Tag*>, PersistenceError> tagsByName(ModelContext& context) { return allByName<Tag>(context); }

} // namespace CatalogFetches
