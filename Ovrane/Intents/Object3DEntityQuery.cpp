/*
 * Finds catalogue objects by identifier, by part of a name or by creation date, and turns them
 * into snapshots. The identifier and name searches first ask the name table, when one is given; if
 * it has no answer they fall back to fetching from the store. The table yields record identifiers,
 * which are resolved to live objects in the same context, while a fetch yields the objects
 * directly. The entity functions add only the conversion to snapshots.
 */
#include "Intents/Object3DEntityQuery.h"

#include "FileAccess/DeviceFileStore.h"
#include "Intents/ObjectNameTable.h"
#include "Persistence/FetchDescriptor.h"
#include "Persistence/ModelContext.h"
#include "Store/Object3D.h"
#include "Text/TextFolding.h"

#include <QCollator>
#include <QSet>

#include <algorithm>

namespace Object3DEntityQuery {
namespace {

using P = Object3D::Property;

// Up to this many identifiers are asked of the store in one query; a longer list is matched
// against every identifier, which costs one read of one column.
constexpr qsizetype identifiersPerQuery = 20;

// The live objects of those records, in that order.
Result<QList<Object3D*>, PersistenceError> objectsOf(ModelContext& context, const QList<PersistentIdentifier>& records)
{
    QList<Object3D*> objects;
    objects.reserve(records.size());
    for (const PersistentIdentifier& identifier : records) {
        // One record that cannot be read fails the whole list, so callers never get a partial list
        // that looks complete.
        auto record = context.record(identifier);
        if (!record)
            return fail(record.error());
        // Records of another type and deleted objects are skipped, so the result can be shorter
        // than the list passed in.
        if (auto* object = dynamic_cast<Object3D*>(*record); object && !object->isDeleted())
            objects.append(object);
    }
    return objects;
}

} // namespace

QList<Object3D*> objectsFor(ModelContext& context, const QStringList& identifiers, ObjectNameTable* names)
{
    if (identifiers.isEmpty())
        return {};
    if (names) {
        // The outer test asks whether the table could answer at all; the inner one asks whether
        // its answer is an error. Only the first case goes on to the store below.
        if (auto records = names->records(identifiers)) {
            auto objects = *records ? objectsOf(context, **records) : Result<QList<Object3D*>, PersistenceError>(fail((*records).error()));
            return objects ? *objects : QList<Object3D*>();
        }
    }
    if (identifiers.size() <= identifiersPerQuery) {
        // The chain starts from the first identifier, which exists because an empty list has
        // already returned. Three identifiers give a == 1 || a == 2 || a == 3 in one query; 21
        // take the scan further down.
        Predicate<Object3D> any = Predicate<Object3D>::equal(P::searchIdentifier, identifiers.first());
        for (qsizetype i = 1; i < identifiers.size(); ++i)
            any = any || Predicate<Object3D>::equal(P::searchIdentifier, identifiers.at(i));
        auto fetched = context.fetch(FetchDescriptor<Object3D>(any));
        return fetched ? *fetched : QList<Object3D*>();
    }
    // The set keeps the scan at one lookup per object, however many identifiers are wanted, and a
    // repeated identifier still finds its object once.
    const QSet<QString> wanted(identifiers.cbegin(), identifiers.cend());
    FetchDescriptor<Object3D> all;
    all.propertiesToFetch = {P::searchIdentifier};
    auto fetched = context.fetch(all);
    if (!fetched)
        return {};
    QList<Object3D*> found;
    for (Object3D* object : std::as_const(*fetched))
        if (wanted.contains(object->searchIdentifier()))
            found.append(object);
    return found;
}

QList<Object3DEntity> entitiesFor(ModelContext& context, const DeviceFileStore& deviceFiles, const QStringList& identifiers,
                                  ObjectNameTable* names)
{
    return entitiesOf(objectsFor(context, identifiers, names), deviceFiles);
}

Result<QList<Object3D*>, PersistenceError> objectsMatching(ModelContext& context, const QString& text, ObjectNameTable* names)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return suggestedObjects(context);
    // Both sides of the comparison must be folded the same way, so the text is folded once here
    // and each name where it is compared.
    const QString part = TextFolding::folded(trimmed);
    QCollator collator;
    // Numeric mode sorts digits by value: "Part 2" comes before "Part 10".
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    if (names) {
        if (auto matched = names->matching(part)) {
            if (!*matched)
                return fail(matched->error());
            std::vector<ObjectNameTable::Match>& found = **matched;
            const auto byName = [&collator](const ObjectNameTable::Match& a, const ObjectNameTable::Match& b) {
                return collator.compare(a.name, b.name) < 0;
            };
            // With 120 matches, the first 50 in name order are sorted to the front and the other
            // 70 dropped; with 12, end is found.end() and the whole list is sorted.
            const auto end = found.size() > size_t(matchLimit) ? found.begin() + matchLimit : found.end();
            std::partial_sort(found.begin(), end, found.end(), byName);
            found.erase(end, found.end());
            // Live objects are looked up only after the cut, so at most matchLimit records are
            // resolved.
            QList<PersistentIdentifier> records;
            for (const ObjectNameTable::Match& match : found)
                records.append(match.record);
            auto objects = objectsOf(context, records);
            if (!objects)
                return fail(objects.error());
            return *objects;
        }
    }
    // The store's own text test ignores case but not accents: names are read and folded here.
    FetchDescriptor<Object3D> all;
    all.propertiesToFetch = {P::name, P::searchIdentifier};
    auto fetched = context.fetch(all);
    if (!fetched)
        return fail(fetched.error());
    QList<Object3D*> matching;
    for (Object3D* object : std::as_const(*fetched))
        if (TextFolding::folded(object->name()).contains(part))
            matching.append(object);
    const auto byName = [&collator](const Object3D* a, const Object3D* b) { return collator.compare(a->name(), b->name()) < 0; };
    // Same cut as for the table's matches: only the part that is kept gets sorted.
    if (matching.size() > matchLimit) {
        std::partial_sort(matching.begin(), matching.begin() + matchLimit, matching.end(), byName);
        matching.resize(matchLimit);
    } else {
        std::stable_sort(matching.begin(), matching.end(), byName);
    }
    return matching;
}

Result<QList<Object3DEntity>, PersistenceError> entitiesMatching(ModelContext& context, const DeviceFileStore& deviceFiles,
                                                                 const QString& text, ObjectNameTable* names)
{
    auto objects = objectsMatching(context, text, names);
    if (!objects)
        return fail(objects.error());
    return entitiesOf(*objects, deviceFiles);
}

QList<Object3D*> suggestedObjects(ModelContext& context)
{
    // The sort is descending (false), so the limit keeps the newest objects.
    auto fetched = context.fetch(FetchDescriptor<Object3D>({}, {{P::creationDate, false}}, suggestionLimit));
    return fetched ? *fetched : QList<Object3D*>();
}

QList<Object3DEntity> suggestedEntities(ModelContext& context, const DeviceFileStore& deviceFiles)
{
    return entitiesOf(suggestedObjects(context), deviceFiles);
}

QList<Object3DEntity> entitiesOf(const QList<Object3D*>& objects, const DeviceFileStore& deviceFiles)
{
    QList<Object3DEntity> entities;
    entities.reserve(objects.size());
    for (const Object3D* object : objects)
        entities.append(Object3DEntity::of(*object, deviceFiles));
    return entities;
}

} // namespace Object3DEntityQuery
