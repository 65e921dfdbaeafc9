#include "Cloud/CatalogDeduplicator.h"

#include "Persistence/ModelContext.h"
#include "Store/FilamentSpool.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/PrintProjectItem.h"
#include "Store/PrintRecord.h"
#include "Store/PrinterProfile.h"
#include "Store/Tag.h"

namespace {

// Appends the records not in the list yet, in their order. The context holds one record per
// identifier, so comparing the records compares their identifiers. A linear scan: the lists
// are an object's libraries or a library's members.
template <class T>
void appendMissing(QList<T*>& list, const QList<T*>& records)
{
    for (T* record : records) {
        if (!list.contains(record))
            list.append(record);
    }
}

// Moves an extra's records of a cascading or nullifying to-many link into the list, and
// empties the link on the extra so that deleting it neither deletes nor unlinks them.
template <class Owner, class T>
void takeOver(QList<T*>& list, Owner& extra, QList<T*> (Owner::*get)() const, void (Owner::*set)(const QList<T*>&))
{
    list += (extra.*get)();
    (extra.*set)({});
}

// The extras of a group: every record after the first, once, and never the first itself (a
// list given twice the same record must not delete the survivor).
template <class T>
QList<T*> extrasOf(const QList<T*>& group)
{
    QList<T*> extras;
    for (qsizetype i = 1; i < group.size(); ++i) {
        if (group[i] != group.first() && !extras.contains(group[i]))
            extras.append(group[i]);
    }
    return extras;
}

template <class T>
QList<T*> fetchedOrNone(ModelContext& context)
{
    auto fetched = context.fetch<T>();
    return fetched ? *fetched : QList<T*>();
}

} // namespace

CatalogDeduplicator::Plan CatalogDeduplicator::plan(const QList<Object3D*>& objects, const QList<Library*>& libraries,
                                                    const QList<Tag*>& tags, ModelContext& context)
{
    return plan(objects, libraries, tags, fetchedOrNone<PrinterProfile>(context), fetchedOrNone<FilamentSpool>(context));
}

CatalogDeduplicator::Plan CatalogDeduplicator::plan(const QList<Object3D*>& objects, const QList<Library*>& libraries,
                                                    const QList<Tag*>& tags, const QList<PrinterProfile*>& profiles,
                                                    const QList<FilamentSpool*>& spools)
{
    Plan plan;
    plan.tags = duplicateGroups(tags, [](const Tag& tag) { return Tag::nameKey(tag.name()); });
    plan.libraries = duplicateGroups(libraries, [](const Library& library) { return library.libraryIdentifier(); });
    plan.objects = duplicateGroups(objects, [](const Object3D& object) { return object.searchIdentifier(); });
    plan.profiles = duplicateGroups(profiles, [](const PrinterProfile& profile) { return profile.profileIdentifier(); });
    plan.spools = duplicateGroups(spools, [](const FilamentSpool& spool) { return spool.spoolIdentifier(); });
    return plan;
}

void CatalogDeduplicator::apply(const Plan& plan, ModelContext& context)
{
    // Objects name their tags by text: a tag definition has no link to move.
    for (const QList<Tag*>& group : plan.tags) {
        for (Tag* extra : extrasOf(group))
            context.deleteRecord(extra);
    }

    for (const QList<Library*>& group : plan.libraries) {
        Library* survivor = group.first();
        QList<Object3D*> members = survivor->objects();
        for (Library* extra : extrasOf(group)) {
            appendMissing(members, extra->objects());
            context.deleteRecord(extra);
        }
        survivor->setObjects(members);
    }

    for (const QList<Object3D*>& group : plan.objects) {
        Object3D* survivor = group.first();
        QList<Library*> libraries = survivor->libraries();
        QList<PrintRecord*> printRecords = survivor->printRecords();
        // Print-project items go with the print records: a merge should not empty a project.
        QList<PrintProjectItem*> projectItems = survivor->projectItems();
        for (Object3D* extra : extrasOf(group)) {
            appendMissing(libraries, extra->libraries());
            takeOver(printRecords, *extra, &Object3D::printRecords, &Object3D::setPrintRecords);
            takeOver(projectItems, *extra, &Object3D::projectItems, &Object3D::setProjectItems);
            context.deleteRecord(extra);
        }
        survivor->setLibraries(libraries);
        survivor->setPrintRecords(printRecords);
        survivor->setProjectItems(projectItems);
    }

    for (const QList<FilamentSpool*>& group : plan.spools) {
        FilamentSpool* survivor = group.first();
        QList<PrintRecord*> printRecords = survivor->printRecords();
        for (FilamentSpool* extra : extrasOf(group)) {
            takeOver(printRecords, *extra, &FilamentSpool::printRecords, &FilamentSpool::setPrintRecords);
            context.deleteRecord(extra);
        }
        survivor->setPrintRecords(printRecords);
    }

    for (const QList<PrinterProfile*>& group : plan.profiles) {
        PrinterProfile* survivor = group.first();
        bool isDefault = false;
        for (const PrinterProfile* profile : group)
            isDefault = isDefault || profile->isDefault();
        for (PrinterProfile* extra : extrasOf(group))
            context.deleteRecord(extra);
        survivor->setIsDefault(isDefault);
    }
}
