// The merge of duplicate records, on a real store file: each merge is saved and read back
// through a second container, as the next launch would see it.
#include "Cloud/CatalogDeduplicator.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Store/CatalogSchema.h"
#include "Store/FilamentSpool.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/PrintProject.h"
#include "Store/PrintProjectItem.h"
#include "Store/PrintRecord.h"
#include "Store/PrinterProfile.h"
#include "Store/Tag.h"

#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// `container` is the one the tests write through, while `reread` stays null until mergeAll() opens
// the same file a second time, so stored() may only be called after mergeAll(). `folder` has to be
// declared before `container`: the initialiser of `container` calls open(), which asks `folder`
// for the path, and on destruction both containers go before the directory is deleted.
struct Catalogue {
    QTemporaryDir folder;
    std::unique_ptr<ModelContainer> container = open();
    std::unique_ptr<ModelContainer> reread;

    QString path() const { return folder.filePath(QStringLiteral("catalogue.store")); }
    // A failed opening is recorded as a test failure and yields null. EXPECT is used because
    // ASSERT returns without a value and so cannot stand in a function that returns something.
    std::unique_ptr<ModelContainer> open() const
    {
        auto opened = ModelContainer::open(CatalogSchema::schema(), StoreConfiguration::file(path()));
        EXPECT_TRUE(opened.hasValue());
        return opened ? std::move(*opened) : nullptr;
    }
    ModelContext& context() { return container->mainContext(); }

    Object3D* object(const QString& name, const QString& identifier)
    {
        auto* object = new Object3D(name, std::nullopt, QStringLiteral("stl"), 10, QString(), std::nullopt,
                                    std::nullopt, std::nullopt);
        object->setSearchIdentifier(identifier);
        context().insert(object);
        return object;
    }
    // The members keep the order given here in memory, which the library merge test relies on when
    // it compares lists.
    Library* library(const QString& name, const QString& identifier, const QList<Object3D*>& members = {})
    {
        auto* library = new Library(name, QStringLiteral("folder"));
        library->setLibraryIdentifier(identifier);
        context().insert(library);
        library->setObjects(members);
        return library;
    }
    // A tag takes no identifier, unlike the other records built here: two tags are duplicates by
    // their names alone.
    Tag* tag(const QString& name, const QString& colour = QStringLiteral("#00FF00"))
    {
        auto* tag = new Tag(name, colour);
        context().insert(tag);
        return tag;
    }
    // The printer name doubles as the label by which the tests recognise a record once it has been
    // moved to another object or spool. With a null `spool` the record is tied to its object only.
    PrintRecord* print(Object3D* object, const QString& printer, FilamentSpool* spool = nullptr)
    {
        auto* record = new PrintRecord(printer, 4, QStringLiteral("PLA"), QDateTime::currentDateTimeUtc(), 12.5, 90);
        context().insert(record);
        record->setObject3D(object);
        record->setSpool(spool);
        return record;
    }
    FilamentSpool* spool(const QString& name, const QString& identifier)
    {
        auto* spool = new FilamentSpool(name, QStringLiteral("PLA"), 1.24, 1.75, 20, QStringLiteral("EUR"), 1000);
        spool->setSpoolIdentifier(identifier);
        context().insert(spool);
        return spool;
    }
    PrinterProfile* profile(const QString& name, const QString& identifier, bool isDefault)
    {
        auto* profile = new PrinterProfile(name, 0.4, 0.2, 220, 220, 250, 60, 120, 15, 2, isDefault);
        profile->setProfileIdentifier(identifier);
        context().insert(profile);
        return profile;
    }
    // ASSERT returns from this helper only. After a failed save the calling test carries on, with
    // the failure recorded.
    void save() { ASSERT_TRUE(context().save().hasValue()); }

    template <class T>
    QList<T*> all()
    {
        // These are the live records of the first container, the ones a plan may change. Their
        // order matters, because the first record of a group is the one that survives the merge.
        auto fetched = context().fetch<T>();
        EXPECT_TRUE(fetched.hasValue());
        return fetched ? *fetched : QList<T*>();
    }
    // Plans over everything the store holds, applies, saves and opens the store again; the
    // records read back are those of the second container.
    CatalogDeduplicator::Plan mergeAll()
    {
        // Objects, libraries and tags are handed over as lists, while spools and printer profiles
        // are fetched by plan() itself from the context.
        CatalogDeduplicator::Plan plan = CatalogDeduplicator::plan(all<Object3D>(), all<Library>(), all<Tag>(), context());
        CatalogDeduplicator::apply(plan, context());
        save();
        // The first container stays open, so a test can still look at the records it created after
        // the merge. What comes out of stored() belongs to another context, so its pointers must
        // not be compared with those of the first.
        reread = open();
        return plan;
    }
    template <class T>
    QList<T*> stored()
    {
        auto fetched = reread->mainContext().fetch<T>();
        EXPECT_TRUE(fetched.hasValue());
        return fetched ? *fetched : QList<T*>();
    }
};

// The names come out in the order of the records. Callers sort the result wherever that order is
// not part of what they check.
template <class T, class Name>
QStringList namesOf(const QList<T*>& records, Name name)
{
    QStringList names;
    for (const T* record : records)
        names.append(name(*record));
    return names;
}

QStringList tagNames(const QList<Tag*>& tags)
{
    return namesOf(tags, [](const Tag& tag) { return tag.name(); });
}

// Sorted, so that a test checks which records are linked without depending on the order in which a
// relation is read back.
QStringList printerNames(const QList<PrintRecord*>& records)
{
    QStringList names = namesOf(records, [](const PrintRecord& record) { return record.printerName(); });
    names.sort();
    return names;
}

} // namespace

// Tags are one when Tag::nameKey says so: trimmed and case-folded, as every window decides it.
TEST(CatalogDeduplicator, TagsAreOneWhenTheirNameKeysAre)
{
    // `groups` lists what the plan must hold, each group in the order its names were given. A name
    // with no duplicate appears in no group: "PLA", "PETG", "pla " gives the single group "PLA",
    // "pla ".
    struct Case {
        QStringList names;
        QList<QStringList> groups;
    };
    // Accents count, so "Eco" stays apart from "ÉCO". Names made only of white space trim to the
    // same empty key and form a group like any other. Case folding goes beyond lower case: final
    // and ordinary sigma become one letter, and the micro sign U+00B5 folds to the Greek mu, as
    // the capital U+039C does.
    const Case cases[] = {
        {{"PLA", "PETG", "pla "}, {{"PLA", "pla "}}},
        {{"Éco", "éco"}, {{"Éco", "éco"}}},
        {{"ÉCO", "\téco\n", "Eco"}, {{"ÉCO", "\téco\n"}}},
        {{"", "  ", "\n", "vase"}, {{"", "  ", "\n"}}},
        {{"vase", "vases", "Vase "}, {{"vase", "Vase "}}},
        {{"PLA", "PETG"}, {}},
        {{"ΚΟΣ", "κος", "κοσ"}, {{"ΚΟΣ", "κος", "κοσ"}}},
        {{"\u00B5m", "\u039CM"}, {{"\u00B5m", "\u039CM"}}},
    };
    // One catalogue serves all the cases. The tags of earlier cases remain in its context but do
    // not disturb later ones, since the plan is made from the list passed and not from the store.
    Catalogue c;
    for (const Case& test : cases) {
        QList<Tag*> tags;
        for (const QString& name : test.names)
            tags.append(c.tag(name));
        const CatalogDeduplicator::Plan plan = CatalogDeduplicator::plan({}, {}, tags, {}, {});
        QList<QStringList> groups;
        for (const QList<Tag*>& group : plan.tags)
            groups.append(tagNames(group));
        EXPECT_EQ(groups, test.groups) << test.names.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(plan.isEmpty(), test.groups.isEmpty());
    }
}

// Identifiers are matched whole: no trimming, no case change.
TEST(CatalogDeduplicator, IdentifiersMatchExactly)
{
    Catalogue c;
    // "id-1" is shared by A and E, "id-2" by D and F. B differs only in case and C only by a
    // trailing space, so each stays alone and only two groups are expected.
    const QList<Object3D*> objects{c.object("A", "id-1"), c.object("B", "ID-1"), c.object("C", "id-1 "),
                                   c.object("D", "id-2"), c.object("E", "id-1"), c.object("F", "id-2")};
    const CatalogDeduplicator::Plan plan = CatalogDeduplicator::plan(objects, {}, {}, {}, {});
    ASSERT_EQ(plan.objects.size(), 2);
    QList<QStringList> groups;
    for (const QList<Object3D*>& group : plan.objects)
        groups.append(namesOf(group, [](const Object3D& object) { return object.name(); }));
    // The order of the groups among themselves is not part of the check, but the order inside each
    // group is.
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups, (QList<QStringList>{{"A", "E"}, {"D", "F"}}));
}

TEST(CatalogDeduplicator, NoDuplicatesMeansAnEmptyPlanThatChangesNothing)
{
    Catalogue c;
    Object3D* a = c.object("A", "a");
    c.object("B", "b");
    // Two libraries share a name but not an identifier, so they are no duplicates.
    c.library("Lib", "l1", {a});
    c.library("Lib", "l2");
    c.tag("PLA");
    c.tag("PETG");
    c.spool("Bobine", "s1");
    c.profile("Imprimante", "p1", true);
    // Without this save the inserted records would themselves count as pending changes, and the
    // last check could not tell whether apply() had made any.
    c.save();
    const CatalogDeduplicator::Plan plan =
        CatalogDeduplicator::plan(c.all<Object3D>(), c.all<Library>(), c.all<Tag>(), c.context());
    EXPECT_TRUE(plan.isEmpty());
    CatalogDeduplicator::apply(plan, c.context());
    EXPECT_FALSE(c.context().hasChanges());
}

TEST(CatalogDeduplicator, TheFirstTagSurvivesWithItsOwnNameAndColour)
{
    Catalogue c;
    c.tag("PLA", "#FF0000");
    c.tag("pla ", "#0000FF");
    c.tag("PETG");
    c.save();
    c.mergeAll();
    const QList<Tag*> tags = c.stored<Tag>();
    ASSERT_EQ(tags.size(), 2);
    for (const Tag* tag : tags) {
        // The two tags may come back in either order, so the survivor is recognised as the one
        // that is not PETG.
        if (tag->name() != QStringLiteral("PETG")) {
            EXPECT_EQ(tag->name(), QStringLiteral("PLA"));
            EXPECT_EQ(tag->colorHex(), QStringLiteral("#FF0000"));
        }
    }
}

// Two copies of one object, each in its own library with two print records and one in a
// print project: one object remains, in both libraries, with every record and project item.
TEST(CatalogDeduplicator, AnObjectKeepsTheLinksOfItsCopies)
{
    Catalogue c;
    Object3D* first = c.object("Vase", "obj");
    Object3D* copy = c.object("Vase (copie)", "obj");
    // Only the first object is rated, so finding 5 after the merge shows that the survivor kept
    // its own value.
    first->setRating(5);
    c.library("Déco", "l1", {first});
    c.library("Cadeaux", "l2", {copy});
    c.print(first, "P1");
    c.print(first, "P2");
    c.print(copy, "P3");
    c.print(copy, "P4");
    auto* project = new PrintProject(QStringLiteral("Noël"), QString());
    c.context().insert(project);
    auto* item = new PrintProjectItem(3, 1);
    c.context().insert(item);
    item->setProject(project);
    // The project item points to the copy, so its link has to move to the survivor. Its quantity,
    // the 3 given above, must come through unchanged.
    item->setObject3D(copy);
    c.save();

    const CatalogDeduplicator::Plan plan = c.mergeAll();
    ASSERT_EQ(plan.objects.size(), 1);
    const QList<Object3D*> objects = c.stored<Object3D>();
    ASSERT_EQ(objects.size(), 1);
    Object3D* kept = objects.first();
    EXPECT_EQ(kept->name(), QStringLiteral("Vase"));
    EXPECT_EQ(kept->rating(), 5);
    QStringList libraries = namesOf(kept->libraries(), [](const Library& library) { return library.name(); });
    libraries.sort();
    EXPECT_EQ(libraries, (QStringList{"Cadeaux", "Déco"}));
    EXPECT_EQ(printerNames(kept->printRecords()), (QStringList{"P1", "P2", "P3", "P4"}));
    // Counting every stored record, not just those linked to the object, shows that none was lost
    // or doubled on the way.
    EXPECT_EQ(c.stored<PrintRecord>().size(), 4);
    const QList<PrintProjectItem*> items = c.stored<PrintProjectItem>();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first()->object3D(), kept);
    EXPECT_EQ(items.first()->quantity(), 3);
    // Both libraries must hold the survivor exactly once. Comparing pointers works because the
    // objects and the libraries are read from the same context.
    for (const Library* library : c.stored<Library>())
        EXPECT_EQ(library->objects(), QList<Object3D*>{kept});
}

// The store keeps library members as a set; the order shown in memory is the survivor's own
// members first, then the new ones in the order met.
TEST(CatalogDeduplicator, ALibraryGainsOnlyTheMembersItLacked)
{
    Catalogue c;
    Object3D* a = c.object("A", "a");
    Object3D* b = c.object("B", "b");
    Object3D* d = c.object("D", "d");
    Library* survivor = c.library("Pièces", "lib", {b, a});
    c.library("Pièces (copie)", "lib", {a, b}); // nothing new: order and count unchanged
    c.library("Pièces (autre copie)", "lib", {d, a}); // d joins at the end
    c.library("Autre", "other", {a});
    c.save();
    c.mergeAll();
    // Starting from b, a, the second library adds nothing and the third adds d, which gives b, a,
    // d. This is checked on the record in memory because the order is not saved.
    EXPECT_EQ(survivor->objects(), (QList<Object3D*>{b, a, d}));

    const QList<Library*> libraries = c.stored<Library>();
    ASSERT_EQ(libraries.size(), 2);
    for (const Library* library : libraries) {
        QStringList members = namesOf(library->objects(), [](const Object3D& object) { return object.name(); });
        members.sort();
        if (library->libraryIdentifier() == QStringLiteral("lib")) {
            EXPECT_EQ(library->name(), QStringLiteral("Pièces"));
            EXPECT_EQ(members, (QStringList{"A", "B", "D"}));
        } else {
            EXPECT_EQ(members, QStringList{"A"});
        }
    }
    EXPECT_EQ(c.stored<Object3D>().size(), 3);
}

TEST(CatalogDeduplicator, SpoolsAndProfilesMergeIntoTheFirst)
{
    Catalogue c;
    Object3D* object = c.object("A", "a");
    FilamentSpool* spool = c.spool("Bobine", "s");
    FilamentSpool* copy = c.spool("Bobine (copie)", "s");
    c.print(object, "P1", spool);
    c.print(object, "P2", copy);
    c.print(object, "P3", copy);
    c.profile("Première", "p", false);
    // Only the second copy is the default profile. The survivor keeps its own name but must take
    // over this flag, or merging would leave the catalogue without a default.
    c.profile("Seconde", "p", true);
    c.profile("Autre", "q", false);
    c.save();
    c.mergeAll();

    const QList<FilamentSpool*> spools = c.stored<FilamentSpool>();
    ASSERT_EQ(spools.size(), 1);
    EXPECT_EQ(spools.first()->name(), QStringLiteral("Bobine"));
    EXPECT_EQ(printerNames(spools.first()->printRecords()), (QStringList{"P1", "P2", "P3"}));
    // P2 and P3 were printed with the copy, so their links must now lead to the surviving spool.
    for (const PrintRecord* record : c.stored<PrintRecord>())
        EXPECT_EQ(record->spool(), spools.first());

    const QList<PrinterProfile*> profiles = c.stored<PrinterProfile>();
    ASSERT_EQ(profiles.size(), 2);
    for (const PrinterProfile* profile : profiles) {
        if (profile->profileIdentifier() == QStringLiteral("p")) {
            EXPECT_EQ(profile->name(), QStringLiteral("Première"));
            EXPECT_TRUE(profile->isDefault());
        } else {
            EXPECT_FALSE(profile->isDefault()); // outside the group: untouched
        }
    }
}

// A kind whose fetch fails is left out; the others are still planned.
TEST(CatalogDeduplicator, AFailedFetchLeavesItsKindOut)
{
    Catalogue c;
    c.spool("Bobine", "s");
    c.spool("Bobine", "s");
    c.profile("Imprimante", "p", false);
    c.profile("Imprimante", "p", false);
    c.tag("PLA");
    c.tag("pla");
    c.save();
    // The tags are fetched beforehand and passed as a list, so only spools and profiles depend on
    // what the context can still read.
    const QList<Tag*> tags = c.all<Tag>();
    // The table is renamed behind the open container, which makes the next fetch of profiles fail.
    // The two profiles share the identifier "p" and would otherwise form a group, so an empty list
    // can only come from the failed fetch.
    TestSupport::runSql(c.path(), "ALTER TABLE \"PrinterProfile\" RENAME TO \"Gone\"");
    const CatalogDeduplicator::Plan plan = CatalogDeduplicator::plan({}, {}, tags, c.context());
    EXPECT_EQ(plan.tags.size(), 1);
    EXPECT_EQ(plan.spools.size(), 1);
    EXPECT_TRUE(plan.profiles.isEmpty());
}
