#pragma once

#include <QHash>
#include <QList>
#include <QString>

class FilamentSpool;
class Library;
class ModelContext;
class Object3D;
class PrinterProfile;
class Tag;

// Merges the records that mirroring one catalogue from several machines can bring twice: two
// tags of one name (`Tag::nameKey`), or two libraries, objects, printer profiles
// or spools of one identifier.
//
// Two stages: plan() lists the groups of duplicates and changes nothing; apply() merges each
// group into its first record, moving the relationships of the others onto it before deleting
// them, in the given context and without saving (the caller saves, or rolls back). Everything
// runs on the thread of the context, which is the GUI thread's.
class CatalogDeduplicator {
public:
    CatalogDeduplicator() = delete;

    // The groups of duplicates of each kind, each group two or more records in the order of
    // the list they were found in (its first record is the one kept); the order of the groups
    // is not defined. A snapshot: it points at the records as they were when it was made, so
    // build it again right before applying it.
    struct Plan {
        QList<QList<Tag*>> tags;
        QList<QList<Library*>> libraries;
        QList<QList<Object3D*>> objects;
        QList<QList<PrinterProfile*>> profiles;
        QList<QList<FilamentSpool*>> spools;

        bool isEmpty() const
        {
            return tags.isEmpty() && libraries.isEmpty() && objects.isEmpty() && profiles.isEmpty() && spools.isEmpty();
        }
    };

    // The plan over the catalogue's objects, libraries and tags, with every printer profile and
    // spool fetched from the context (a fetch that fails counts as an empty list).
    static Plan plan(const QList<Object3D*>& objects, const QList<Library*>& libraries, const QList<Tag*>& tags,
                     ModelContext& context);
    // The same over five given lists, with no fetch.
    static Plan plan(const QList<Object3D*>& objects, const QList<Library*>& libraries, const QList<Tag*>& tags,
                     const QList<PrinterProfile*>& profiles, const QList<FilamentSpool*>& spools);

    // The records grouped by key (a QString of the record), in their order; only the groups of
    // two or more. One hash table, so linear in the number of records.
    template <class T, class Key>
    static QList<QList<T*>> duplicateGroups(const QList<T*>& records, Key&& key);

    // Merges every group of the plan into its first record, kind after kind (tags, libraries,
    // objects, spools, profiles), and deletes the others from the context; does not save.
    // The survivor's own values (name, notes, ratings, tags, file, thumbnail, settings) stay
    // as they are; only relationships move: library members, an object's libraries, print
    // records and print-project items, a spool's print records, and a profile's default flag
    // (the survivor is the default when any of its group was).
    static void apply(const Plan& plan, ModelContext& context);
};

template <class T, class Key>
QList<QList<T*>> CatalogDeduplicator::duplicateGroups(const QList<T*>& records, Key&& key)
{
    QHash<QString, qsizetype> groupOfKey;
    groupOfKey.reserve(records.size());
    QList<QList<T*>> groups;
    for (T* record : records) {
        const QString recordKey = key(*record);
        const auto found = groupOfKey.constFind(recordKey);
        if (found == groupOfKey.cend()) {
            groupOfKey.insert(recordKey, groups.size());
            groups.append(QList<T*>{record});
        } else {
            groups[*found].append(record);
        }
    }
    groups.removeIf([](const QList<T*>& group) { return group.size() < 2; });
    return groups;
}
