/*
 * Counts tag use and library sizes straight from stored columns, without building object records.
 * The caller picks the parts with a bit mask, and read fills one value from a single context or
 * returns the first error instead of partial counts. The background variant runs the same read on
 * a pool thread.
 */
#include "Settings/CatalogueUsage.h"

#include "Concurrency/BackgroundTask.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Store/Library.h"
#include "Store/Object3D.h"

#include <QVarLengthArray>

#include <algorithm>

PersistentIdentifier CatalogueUsage::objectIdentifier(qint64 key) const
{
    return PersistentIdentifier{storeIdentifier, QString::fromLatin1(Object3D::entityName), key};
}

// The parts are combined as bits: 1 reads tags, 2 libraries, 3 both. Fields of a part not asked
// for stay empty, and objectCount belongs to the tags part.
Result<CatalogueUsage, PersistenceError> CatalogueUsage::read(ModelContext& context, int parts)
{
    CatalogueUsage usage;
    usage.storeIdentifier = context.storeIdentifier();
    const QString store = usage.storeIdentifier;
    if (parts & int(Parts::tags)) {
        // One column of every row: no record is made for the 100,000 objects. The key of a name
        // is worked out once per distinct name.
        QHash<QString, QString> folding;
        QVarLengthArray<QString, 8> seen;
        auto scanned = context.forEachStoredValue(
            QString::fromLatin1(Object3D::entityName), QStringLiteral("tags"), [&](qint64 key, const QVariant& value) {
                ++usage.objectCount;
                const QStringList tags = value.toStringList();
                seen.clear();
                for (const QString& tag : tags) {
                    auto folded = folding.constFind(tag);
                    if (folded == folding.cend()) {
                        usage.usedTagNames.insert(tag);
                        folded = folding.insert(tag, Tag::nameKey(tag));
                    }
                    // Two spellings on one object can share a key. Both enter usedTagNames, but
                    // the row key is added once, so tagCount counts objects, not spellings.
                    if (std::find(seen.cbegin(), seen.cend(), *folded) != seen.cend())
                        continue;
                    seen.append(*folded);
                    usage.objectsByTag[*folded].append(key);
                }
            });
        if (!scanned)
            return fail(scanned.error());
    }
    if (parts & int(Parts::libraries)) {
        auto counts = context.storedRelationshipCounts(QString::fromLatin1(Library::entityName), QStringLiteral("objects"));
        if (!counts)
            return fail(counts.error());
        for (auto it = counts->cbegin(); it != counts->cend(); ++it)
            usage.libraryCounts.insert(PersistentIdentifier{store, QString::fromLatin1(Library::entityName), it.key()}, int(it.value()));
    }
    return usage;
}

void CatalogueUsage::readInBackground(ModelContainer& container, int parts, QObject* receiver,
                                      std::function<void(Result<CatalogueUsage, PersistenceError>)> done)
{
    // The task holds a plain pointer, so the container must outlive it. The context is made inside
    // the task, on the thread that uses it.
    ModelContainer* store = &container;
    BackgroundTask::runFor(
        receiver, WorkPools::general(),
        [store, parts]() -> Result<CatalogueUsage, PersistenceError> {
            auto context = store->makeContext();
            if (!context)
                return fail(context.error());
            return read(**context, parts);
        },
        std::move(done));
}
