/*
 * Checks the catalogue's record types at three levels: which queries compile, which values records
 * hold in memory, and what a store file gives back once it is saved and opened again. The tests
 * that use a file share the Catalog fixture and follow one path: insert records, save, call open()
 * again, fetch. Opening again replaces the container, so pointers to records of the old one are
 * not used past that point, and the tests fetch them anew. Tests without a store own their records
 * themselves, and those that link records empty the relationship before the related ones are
 * deleted.
 */
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Persistence/Observation.h"
#include "Store/CatalogSchema.h"
#include "Store/FilamentSpool.h"
#include "Store/Library.h"
#include "Store/LibraryIcon.h"
#include "Store/Object3D.h"
#include "Store/PrintProject.h"
#include "Store/PrintProjectItem.h"
#include "Store/PrintRecord.h"
#include "Store/PrinterProfile.h"
#include "Store/Tag.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <type_traits>

#include <sqlite3.h>

namespace {

// Owns a temporary directory and the container over the store file in it. Members are destroyed in
// reverse order, so the container goes before the directory that holds its file.
struct Catalog {
    QTemporaryDir dir;
    std::unique_ptr<ModelContainer> container;

    // Stays the same for the life of the fixture, so each open() finds the file that the previous
    // container saved.
    QString path() const { return dir.filePath(QStringLiteral("default.store")); }
    // Has to run before context() or all(), which use the container without a null check. It
    // returns void because ASSERT_TRUE leaves the function with a plain return.
    void open()
    {
        // Releases the old container before the file is opened again. The move assignment below
        // would otherwise keep it alive until the new one had already been opened on the same
        // file.
        container.reset();
        auto opened = ModelContainer::open(CatalogSchema::schema(), StoreConfiguration::file(path()));
        ASSERT_TRUE(opened) << opened.error().description().toStdString();
        container = std::move(*opened);
    }
    ModelContext& context() { return container->mainContext(); }
    // Fetches the records of one type from the main context, ascending by sortKey when one is
    // given and in no promised order otherwise. A failed fetch is reported as a test failure and
    // gives an empty list, so callers that take first() or an index need to know that records
    // exist.
    template <class T>
    QList<T*> all(std::optional<typename T::Property> sortKey = {})
    {
        FetchDescriptor<T> descriptor;
        if (sortKey)
            descriptor.sortBy = {{*sortKey, true}};
        auto records = context().fetch<T>(descriptor);
        EXPECT_TRUE(records);
        return records ? *records : QList<T*>();
    }
};

// Queries name a record's own properties: a filter or sort on another record's property, or on
// a property named by text, does not compile, and a fetch takes only its own record's queries.
template <class R, class P>
concept CanFilterOn = requires(P property) { Predicate<R>::equal(property, QVariant()); };
// As in CanFilterOn, the requires-expression turns code that does not compile into false, so the
// assertions below can state what must be refused.
template <class R, class P>
concept CanSortOn = requires(P property) { SortDescriptor<R>{property, true}; };
// The accepted case gives the negated checks their meaning: without it they would also pass if the
// concepts were false for everything.
static_assert(CanFilterOn<Object3D, Object3D::Property> && CanSortOn<Object3D, Object3D::Property>);
static_assert(!CanFilterOn<Object3D, Tag::Property> && !CanSortOn<Object3D, Tag::Property>);
static_assert(!CanFilterOn<Object3D, QString> && !CanFilterOn<Object3D, int>);
// is_convertible looks at implicit conversion, which is what handing a Tag query to a fetch of
// Object3D would need.
static_assert(!std::is_convertible_v<Predicate<Tag>, Predicate<Object3D>>);
static_assert(!std::is_convertible_v<FetchDescriptor<Tag>, FetchDescriptor<Object3D>>);

// Accepts a UUID as five groups of 8, 4, 4, 4 and 12 uppercase hexadecimal digits joined by
// hyphens. Lowercase letters or surrounding braces fail, so the stored form of an identifier is
// checked as well as its presence.
bool isIdentifierText(const QString& text)
{
    // Static, so the pattern is built on the first call and reused afterwards.
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    return pattern.match(text).hasMatch();
}

// Returns a raw pointer whose owner depends on the test: some wrap it in a unique_ptr, others hand
// it to a context by insert() or by linking it to a record already inserted. Four arguments are
// nullopt, so URL, bookmark and thumbnail start absent.
Object3D* makeObject(const QString& name)
{
    return new Object3D(name, std::nullopt, QStringLiteral("stl"), 1234, QStringLiteral("Figurines"), std::nullopt,
                        std::nullopt, std::nullopt);
}

} // namespace

// Pins the names, sizes and positions of the schema's tables. The indexes are literal numbers, so
// moving or inserting a property in a record's metadata shows up here.
TEST(CatalogSchema, EightRecordTypesAndTheirMetadata)
{
    // An empty text stands for a valid schema; comparing texts rather than a flag makes a failure
    // print the reason.
    EXPECT_EQ(CatalogSchema::schema().validationError(), QString());
    EXPECT_EQ(CatalogSchema::modelNames(), (QStringList{"Object3D", "Library", "PrintRecord", "Tag", "PrinterProfile",
                                                        "FilamentSpool", "PrintProject", "PrintProjectItem"}));
    const auto metadata = Object3D::schemaMetadata();
    // Stops the test on a wrong size, because indexes up to 42, the last of 43 entries, are read
    // below.
    ASSERT_EQ(metadata.size(), 43u);
    EXPECT_EQ(metadata[30].name, QStringLiteral("meshWidthMM"));
    // The type is compared rather than the value: a QVariant holding 0 equals one holding 0.0,
    // which would hide a change from integer to double.
    EXPECT_EQ(metadata[30].defaultValue.metaType(), QMetaType::fromType<qint64>()); // declared as the integer 0
    EXPECT_EQ(metadata[42].name, QStringLiteral("cloudBookmarkData"));
    EXPECT_TRUE(metadata[16].hasDescription);  // printRecords
    EXPECT_FALSE(metadata[17].hasDescription); // libraries: described from the library side
    EXPECT_TRUE(metadata[10].hasDescription);  // thumbnailData: external storage
    const auto again = Object3D::schemaMetadata();
    EXPECT_NE(metadata[18].defaultValue.toString(), again[18].defaultValue.toString()); // a new UUID each time
    EXPECT_EQ(FilamentSpool::schemaMetadata()[4].defaultValue.metaType(), QMetaType::fromType<double>()); // 1.24
    EXPECT_EQ(FilamentSpool::schemaMetadata()[8].defaultValue.metaType(), QMetaType::fromType<qint64>()); // 1000
    const std::pair<std::vector<PropertyMetadata>, size_t> sizes[] = {
        {Library::schemaMetadata(), 5}, {PrintRecord::schemaMetadata(), 8}, {Tag::schemaMetadata(), 2},
        {PrinterProfile::schemaMetadata(), 13}, {FilamentSpool::schemaMetadata(), 11},
        {PrintProject::schemaMetadata(), 5}, {PrintProjectItem::schemaMetadata(), 5}};
    for (const auto& [table, size] : sizes)
        EXPECT_EQ(table.size(), size);
    // The property enumerations follow the declaration order.
    EXPECT_EQ(metadata[int(Object3D::Property::meshOutwardOrientation)].name, QStringLiteral("meshOutwardOrientation"));
    EXPECT_EQ(PrinterProfile::schemaMetadata()[int(PrinterProfile::Property::wallLoops)].name, QStringLiteral("wallLoops"));
    EXPECT_EQ(LibraryIcon::symbolNames().size(), 20);
    EXPECT_EQ(LibraryIcon::symbolNames().first(), QStringLiteral("books.vertical.fill"));
    EXPECT_EQ(LibraryIcon::symbolNames().last(), QStringLiteral("flame.fill"));
}

// Builds records without a store, so the values read here come from construction and not from a
// fetch.
TEST(CatalogRecords, NewRecordsHoldTheirDefaults)
{
    // Taken before the first record is built, so no creation date may be earlier. The date checks
    // allow equality, since two records can be created within the same millisecond.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    std::unique_ptr<Object3D> object(makeObject(QStringLiteral("Dragon")));
    std::unique_ptr<Object3D> second(makeObject(QStringLiteral("Dragon")));
    EXPECT_EQ(object->name(), QStringLiteral("Dragon"));
    EXPECT_EQ(object->fileExtension(), QStringLiteral("stl"));
    EXPECT_EQ(object->fileSize(), 1234);
    EXPECT_EQ(object->sourceFolderName(), QStringLiteral("Figurines"));
    EXPECT_FALSE(object->fileURL());
    EXPECT_FALSE(object->bookmarkData());
    EXPECT_FALSE(object->thumbnailData());
    EXPECT_GE(object->creationDate(), before);
    EXPECT_LE(object->creationDate(), second->creationDate());
    EXPECT_TRUE(isIdentifierText(object->searchIdentifier()));
    EXPECT_NE(object->searchIdentifier(), second->searchIdentifier());
    EXPECT_EQ(object->meshGeometryVersion(), 0);
    EXPECT_EQ(object->meshWidthMM(), 0.0);
    EXPECT_EQ(object->meshOverhangAreaMM2(), 0.0);
    // EXPECT_FALSE tests for presence here: an optional holding 0 would fail. An edge count never
    // measured is thus kept apart from a count of zero, unlike the plain measures above, which
    // start at 0.
    EXPECT_FALSE(object->meshBoundaryEdgeCount());
    EXPECT_FALSE(object->meshNonManifoldEdgeCount());
    EXPECT_FALSE(object->meshOutwardOrientation());
    EXPECT_TRUE(object->printRecords().isEmpty());
    EXPECT_TRUE(object->libraries().isEmpty());
    EXPECT_TRUE(object->projectItems().isEmpty());
    EXPECT_TRUE(object->tags().isEmpty());
    EXPECT_FALSE(object->isFavorite());
    EXPECT_FALSE(object->isStoredOnCloud());
    EXPECT_EQ(object->rating(), 0);

    Library library(QStringLiteral(""), QStringLiteral("books.vertical.fill"));
    EXPECT_EQ(library.iconName(), QStringLiteral("books.vertical.fill"));
    EXPECT_TRUE(isIdentifierText(library.libraryIdentifier()));
    EXPECT_GE(library.creationDate(), before);
    EXPECT_TRUE(library.objects().isEmpty());
    EXPECT_NE(library.libraryIdentifier(), Library(QStringLiteral("x"), QStringLiteral("y")).libraryIdentifier());

    PrintRecord record(QStringLiteral("P1"), -1, QStringLiteral("PLA"), before, 12.5, 90);
    // The rating is kept as given, with no clamping of the negative value.
    EXPECT_EQ(record.qualityRating(), -1);
    EXPECT_EQ(record.date(), before);
    EXPECT_EQ(record.gramsUsed(), 12.5);
    EXPECT_EQ(record.durationMinutes(), 90);
    EXPECT_EQ(record.object3D(), nullptr);
    EXPECT_EQ(record.spool(), nullptr);
    // The default in the metadata is independent of the constructor argument: the record above was
    // built with -1, yet the property's default is 3.
    EXPECT_EQ(PrintRecord::schemaMetadata()[1].defaultValue.toLongLong(), 3);

    PrinterProfile profile(QStringLiteral("Imprimante"), 0.4, 0.2, 220, 220, 250, 60, 150, 25, 2, false);
    EXPECT_EQ(profile.infillDensity(), 25); // a percentage, not 0.25
    EXPECT_TRUE(isIdentifierText(profile.profileIdentifier()));
    // Joins the three separate bed properties in the order width, depth, height.
    EXPECT_EQ(profile.bedDimensions(), (MeshDimensions{220, 220, 250}));

    FilamentSpool spool(QStringLiteral("PLA Silk Rouge"), QStringLiteral("PLA"), 1.24, 1.75, 0, QString(), 1000);
    EXPECT_TRUE(isIdentifierText(spool.spoolIdentifier()));
    EXPECT_FALSE(spool.isArchived());
    EXPECT_EQ(spool.usedGrams(), 0);
    EXPECT_EQ(spool.remainingGrams(), 1000);
    // A price of 0 counts as no price, so the result is absent rather than 0.
    EXPECT_FALSE(spool.pricePerGram());

    PrintProject project(QStringLiteral("Projet"), QString());
    EXPECT_TRUE(isIdentifierText(project.projectIdentifier()));
    EXPECT_TRUE(project.items().isEmpty());
    PrintProjectItem item(4, 1);
    // Quantity less printed: 4 - 1 = 3.
    EXPECT_EQ(item.remainingQuantity(), 3);
    EXPECT_GE(item.addedDate(), before);
    EXPECT_EQ(item.object3D(), nullptr);
    EXPECT_EQ(item.project(), nullptr);
}

TEST(CatalogRecords, AssigningTheCurrentValueStillNotifiesOnceBeforeAndAfter)
{
    std::unique_ptr<Object3D> object(makeObject(QStringLiteral("same")));
    // The spies are attached after construction, so they count only what setName() emits.
    QSignalSpy before(object.get(), &Record::willChange);
    QSignalSpy after(object.get(), &Record::didChange);
    object->setName(QStringLiteral("same"));
    // The signal count is asserted before first() is called below, which needs a non-empty list.
    ASSERT_EQ(before.count(), 1);
    ASSERT_EQ(after.count(), 1);
    EXPECT_EQ(before.first().first().toInt(), int(Object3D::Property::name));
}

// Stores values of several kinds: accented text, a URL, a large byte array, a list of strings, a
// double, and optionals holding true and 0. The non-manifold count is left unset, so the reading
// can tell an absent count from a stored zero.
TEST(CatalogRecords, EverythingSurvivesASaveAndAReopen)
{
    Catalog catalog;
    catalog.open();
    auto* object = makeObject(QStringLiteral("Dragon articulé"));
    object->setFileURL(QUrl::fromLocalFile(QStringLiteral("/home/u/modèles/dragon.stl")));
    object->setThumbnailData(QByteArray(30000, '\x89'));
    object->setTags({"Favori", "PLA"});
    object->setMeshWidthMM(12.5);
    object->setMeshOutwardOrientation(true);
    object->setMeshBoundaryEdgeCount(0);
    auto* library = new Library(QStringLiteral("Figurines"), QStringLiteral("flame.fill"));
    // The icon text is stored as given; the check after reopening expects no substitute symbol.
    auto* odd = new Library(QStringLiteral("Autre"), QStringLiteral("not.a.symbol"));
    catalog.context().insert(object);
    catalog.context().insert(library);
    catalog.context().insert(odd);
    catalog.context().insert(new Tag(QStringLiteral("Favori"), QStringLiteral("#FF9500")));
    catalog.context().insert(new PrinterProfile(QStringLiteral("P"), 0.6, 0.3, 256, 256, 256, 100, 200, 20, 3, true));
    // Copied out now, because the object belongs to the container that the next open() discards.
    const QString identifier = object->searchIdentifier();
    ASSERT_TRUE(catalog.context().save());

    // A new container on the same file, so the reads below cannot be answered by the records built
    // above.
    catalog.open();
    const auto objects = catalog.all<Object3D>();
    ASSERT_EQ(objects.size(), 1);
    Object3D* read = objects.first();
    EXPECT_EQ(read->name(), QStringLiteral("Dragon articulé"));
    EXPECT_EQ(read->searchIdentifier(), identifier);
    EXPECT_EQ(read->fileURL(), QUrl::fromLocalFile(QStringLiteral("/home/u/modèles/dragon.stl")));
    EXPECT_EQ(read->tags(), (QStringList{"Favori", "PLA"}));
    EXPECT_EQ(read->meshWidthMM(), 12.5);
    EXPECT_EQ(read->meshOutwardOrientation(), true);
    // An absent optional does not equal 0, so this passes only if the stored zero came back as a
    // value.
    EXPECT_EQ(read->meshBoundaryEdgeCount(), 0);
    EXPECT_FALSE(read->meshNonManifoldEdgeCount());
    EXPECT_EQ(read->thumbnailData()->size(), 30000);
    // Sorting by name puts Autre before Figurines, so index 0 is the library that was inserted
    // second.
    const auto libraries = catalog.all<Library>(Library::Property::name);
    ASSERT_EQ(libraries.size(), 2);
    EXPECT_EQ(libraries[0]->iconName(), QStringLiteral("not.a.symbol"));
    EXPECT_EQ(libraries[1]->iconName(), QStringLiteral("flame.fill"));
    EXPECT_EQ(catalog.all<Tag>().first()->colorHex(), QStringLiteral("#FF9500"));
    EXPECT_EQ(catalog.all<PrinterProfile>().first()->wallLoops(), 3);
    EXPECT_EQ(catalog.context().fetchCount<Object3D>().value(), 1);
}

// Follows one object, linked to two libraries, two print records and a project item, through three
// steps: taken out of a library, that library deleted, then the object itself deleted. Each step
// relies on the state left by the one before, so their order matters for the counts.
TEST(CatalogRecords, AnObjectInTwoLibrariesAndDeleteRules)
{
    Catalog catalog;
    catalog.open();
    ModelContext& context = catalog.context();
    auto* object = makeObject(QStringLiteral("objet"));
    auto* first = new Library(QStringLiteral("A"), QStringLiteral("books.vertical.fill"));
    auto* second = new Library(QStringLiteral("B"), QStringLiteral("books.vertical.fill"));
    context.insert(first);
    context.insert(second);
    // The object is never inserted directly. Being linked to an inserted library is enough for it
    // to be saved, as the fetch after reopening shows.
    first->setObjects({object});
    second->setObjects({object});
    EXPECT_EQ(object->libraries(), (QList<Library*>{first, second}));
    // Brings library A to five objects, the shared one and four more. The list is read, extended
    // and assigned back, since the assignment is what updates the relationship.
    for (int i = 0; i < 4; ++i)
        first->setObjects(first->objects() << makeObject(QStringLiteral("autre %1").arg(i)));

    auto* spool = new FilamentSpool(QStringLiteral("Bobine"), QStringLiteral("PLA"), 1.24, 1.75, 25, QStringLiteral("EUR"), 1000);
    context.insert(spool);
    QList<PrintRecord*> records;
    for (double grams : {250.5, 300.0}) {
        auto* record = new PrintRecord(QStringLiteral("P1"), 3, QStringLiteral("PLA"), QDateTime::currentDateTimeUtc(), grams, 60);
        object->setPrintRecords(object->printRecords() << record); // appending links the record
        // This link is set from the record's side; the spool's own list grows with it, as the
        // count of 2 below confirms.
        record->setSpool(spool);
        records.append(record);
    }
    EXPECT_EQ(records[0]->object3D(), object);
    EXPECT_EQ(spool->printRecords().size(), 2);
    auto* project = new PrintProject(QStringLiteral("Projet"), QString());
    auto* item = new PrintProjectItem(2, 0);
    context.insert(project);
    project->setItems({item});
    // Set on the item alone, yet the object lists the item afterwards: both sides of the
    // relationship are kept in step.
    item->setObject3D(object);
    EXPECT_EQ(object->projectItems(), QList<PrintProjectItem*>{item});
    ASSERT_TRUE(context.save());

    // Removing the object from one library leaves it in the other.
    catalog.open();
    // Looked up by name, because the store now holds five objects and the earlier pointer went
    // with the old container.
    auto objects = catalog.context().fetch<Object3D>({Predicate<Object3D>::equal(Object3D::Property::name, QStringLiteral("objet"))}).value();
    ASSERT_EQ(objects.size(), 1);
    Object3D* stored = objects.first();
    ASSERT_EQ(stored->libraries().size(), 2);
    // The order of the libraries after reading is not assumed, so A is picked by name. The size is
    // asserted first because index 1 may be read.
    Library* a = stored->libraries()[0]->name() == QStringLiteral("A") ? stored->libraries()[0] : stored->libraries()[1];
    QList<Object3D*> remaining = a->objects();
    remaining.removeAll(stored);
    // The list was a copy, so removing the object from it had no effect on the library until this
    // assignment, which also takes A out of the object's own list.
    a->setObjects(remaining);
    EXPECT_EQ(stored->libraries().size(), 1);
    EXPECT_EQ(stored->libraries().first()->name(), QStringLiteral("B"));

    // Deleting a library with five objects deletes none of them.
    catalog.context().deleteRecord(a);
    ASSERT_TRUE(catalog.context().save());
    EXPECT_EQ(catalog.context().fetchCount<Object3D>().value(), 5);
    EXPECT_EQ(catalog.context().fetchCount<Library>().value(), 1);

    // Deleting the object deletes its print records and project item; spool and project stay.
    FilamentSpool* storedSpool = catalog.all<FilamentSpool>().first();
    // Usage is summed over the linked print records: 250.5 + 300.0 = 550.5 grams, which leaves
    // 1000 - 550.5 = 449.5.
    EXPECT_DOUBLE_EQ(storedSpool->usedGrams(), 550.5);
    EXPECT_DOUBLE_EQ(storedSpool->remainingGrams(), 449.5);
    PrintProject* storedProject = catalog.all<PrintProject>().first();
    EXPECT_EQ(storedProject->totalQuantity(), 2);
    catalog.context().deleteRecord(stored);
    // The lists on the other side are emptied by the deletion itself, before any save, and the
    // project's total falls from 2 to 0 with its only item.
    EXPECT_TRUE(storedSpool->printRecords().isEmpty());
    EXPECT_EQ(storedProject->totalQuantity(), 0);
    ASSERT_TRUE(catalog.context().save());
    // Opened again so that the counts come from the file and not from the context that made the
    // deletions.
    catalog.open();
    EXPECT_EQ(catalog.context().fetchCount<PrintRecord>().value(), 0);
    EXPECT_EQ(catalog.context().fetchCount<PrintProjectItem>().value(), 0);
    EXPECT_EQ(catalog.context().fetchCount<FilamentSpool>().value(), 1);
    EXPECT_EQ(catalog.context().fetchCount<PrintProject>().value(), 1);
    EXPECT_TRUE(catalog.all<Library>().first()->objects().isEmpty());
}

// Sets two delete rules side by side: print records outlive their spool and merely lose the link
// to it, while a project takes its items with it. The object they all refer to stays.
TEST(CatalogRecords, DeletingASpoolOrAProjectFollowsTheirRules)
{
    Catalog catalog;
    catalog.open();
    ModelContext& context = catalog.context();
    auto* object = makeObject(QStringLiteral("objet"));
    context.insert(object);
    auto* spool = new FilamentSpool(QStringLiteral("Bobine"), QStringLiteral("PLA"), 1.24, 1.75, 0, QString(), 1000);
    auto* project = new PrintProject(QStringLiteral("Projet"), QString());
    context.insert(spool);
    context.insert(project);
    // Every link is set from the child's side and the loop never calls insert(). The links to
    // inserted records bring the new ones into the store, as the two print records found at the
    // end show.
    for (int i = 0; i < 2; ++i) {
        auto* record = new PrintRecord(QString(), 3, QString(), QDateTime::currentDateTimeUtc(), 10, 0);
        record->setObject3D(object);
        record->setSpool(spool);
        auto* item = new PrintProjectItem(1, 0);
        item->setProject(project);
        item->setObject3D(object);
    }
    ASSERT_TRUE(context.save());
    catalog.open();
    // Spool and project are fetched again, since the pointers above belong to the discarded
    // container.
    catalog.context().deleteRecord(catalog.all<FilamentSpool>().first());
    catalog.context().deleteRecord(catalog.all<PrintProject>().first());
    ASSERT_TRUE(catalog.context().save());
    catalog.open();
    const auto records = catalog.all<PrintRecord>();
    ASSERT_EQ(records.size(), 2);
    for (PrintRecord* record : records) {
        EXPECT_EQ(record->spool(), nullptr);
        // The object link must still be there, which separates clearing the one link from losing
        // them all.
        EXPECT_NE(record->object3D(), nullptr);
    }
    EXPECT_EQ(catalog.context().fetchCount<PrintProjectItem>().value(), 0);
    EXPECT_TRUE(catalog.all<Object3D>().first()->projectItems().isEmpty());
}

// Proves that thumbnails are read on demand by changing the file after the fetch: a second
// connection deletes two of the three thumbnail rows. Had the fetch loaded them, all three would
// still be available from memory.
TEST(CatalogRecords, ListingObjectsReadsNoThumbnail)
{
    Catalog catalog;
    catalog.open();
    for (int i = 0; i < 3; ++i) {
        auto* object = makeObject(QStringLiteral("o%1").arg(i));
        // Each thumbnail is filled with its own index, so bytes given to the wrong record would be
        // noticed.
        object->setThumbnailData(QByteArray(1000, char(i)));
        catalog.context().insert(object);
    }
    ASSERT_TRUE(catalog.context().save());
    // Needed for the proof, as the records inserted above had their thumbnails set in memory.
    catalog.open();
    const auto objects = catalog.all<Object3D>(Object3D::Property::name);
    ASSERT_EQ(objects.size(), 3);
    sqlite3* other = nullptr;
    // sqlite3_open expects a UTF-8 file name; the temporary byte array lives until the call has
    // returned.
    ASSERT_EQ(sqlite3_open(catalog.path().toUtf8().constData(), &other), SQLITE_OK);
    // Keeps the row with the smallest key, which the test takes to belong to o0, the object
    // inserted first and sorted first by name.
    ASSERT_EQ(sqlite3_exec(other, "DELETE FROM \"Object3D_thumbnailData\" WHERE _pk <> (SELECT min(_pk) FROM \"Object3D_thumbnailData\")",
                           nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // Only the thumbnail asked for after the deletion is read, so only the first survives.
    EXPECT_EQ(objects[0]->thumbnailData(), QByteArray(1000, char(0)));
    EXPECT_FALSE(objects[1]->thumbnailData());
    EXPECT_FALSE(objects[2]->thumbnailData());
}

// Two contexts on one container hold separate objects for the same stored record. A change travels
// from one to the other in three steps: save, the didSave signal carrying the changes, and
// mergeChanges() on the receiving side.
TEST(CatalogRecords, ASecondContextSeesASavedChangeOnceItTakesItIn)
{
    Catalog catalog;
    catalog.open();
    auto* object = makeObject(QStringLiteral("avant"));
    catalog.context().insert(object);
    ASSERT_TRUE(catalog.context().save());
    // Declared after the fixture, so this context is destroyed before the container it came from.
    auto worker = catalog.container->makeContext();
    ASSERT_TRUE(worker);
    // Answers only from records this context already holds, hence null here; record() below
    // obtains it from the identifier.
    auto* there = (*worker)->registeredRecord<Object3D>(object->persistentModelID());
    EXPECT_EQ(there, nullptr); // not met yet
    auto fetched = (*worker)->record(object->persistentModelID());
    ASSERT_TRUE(fetched);
    // record() is not told the type, so the result is cast, and a record of another class would
    // give null.
    there = qobject_cast<Object3D*>(*fetched);
    ASSERT_NE(there, nullptr);
    EXPECT_NE(there, object);
    EXPECT_EQ(there->persistentModelID(), object->persistentModelID());

    ContextChanges saved;
    // Connected after the first save, so only the rename is captured. The changes are copied, to
    // be merged after the signal has returned.
    QObject::connect(&catalog.context(), &ModelContext::didSave, [&](const ContextChanges& changes) { saved = changes; });
    object->setName(QStringLiteral("après"));
    ASSERT_TRUE(catalog.context().save());
    // Saving alone leaves the other context's object as it was.
    EXPECT_EQ(there->name(), QStringLiteral("avant"));
    (*worker)->mergeChanges(saved);
    EXPECT_EQ(there->name(), QStringLiteral("après"));
}

// Tracks values computed from other properties. The first closure is run to learn which properties
// it reads, and the second is called when one of them changes.
TEST(CatalogRecords, DerivedValuesAreObserved)
{
    PrinterProfile profile(QStringLiteral("P"), 0.4, 0.2, 220, 220, 250, 60, 150, 15, 2, false);
    int told = 0;
    auto token = Observation::withObservationTracking([&] { (void)profile.bedDimensions(); }, [&] { ++told; });
    profile.setBedDepth(300);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(profile.bedDimensions(), (MeshDimensions{220, 300, 250}));

    FilamentSpool spool(QStringLiteral("S"), QStringLiteral("PLA"), 1.24, 1.75, 25, QString(), 1000);
    // Uses more than the spool holds: 1000 - 1200 would be -200, which is reported as 0.
    auto* record = new PrintRecord(QString(), 3, QString(), QDateTime::currentDateTimeUtc(), 1200, 0);
    spool.setPrintRecords({record});
    told = 0;
    // The tracked read reaches into the linked record, so a change of that record's grams has to
    // notify whoever observes the spool.
    auto spoolToken = Observation::withObservationTracking([&] { (void)spool.remainingGrams(); }, [&] { ++told; });
    EXPECT_EQ(spool.remainingGrams(), 0); // never negative
    record->setGramsUsed(100);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(spool.remainingGrams(), 900);
    // No context owns this record, so the test deletes it. It is unlinked first, so that the
    // spool, which is destroyed later, holds no pointer to a freed record.
    spool.setPrintRecords({});
    delete record;
}

TEST(CatalogRecords, SpoolPricesAndCurrencies)
{
    FilamentSpool spool(QStringLiteral("S"), QStringLiteral("PLA"), 1.24, 1.75, 25, QStringLiteral("EUR"), 1000);
    // Price per kilogram divided by 1000: 25 / 1000 = 0.025.
    EXPECT_DOUBLE_EQ(*spool.pricePerGram(), 0.025);
    spool.setPricePerKilogram(0);
    EXPECT_FALSE(spool.pricePerGram());
    spool.setPricePerKilogram(-5);
    EXPECT_FALSE(spool.pricePerGram());
    // NaN fails every ordered comparison, so it would pass a bare check for values of 0 or less;
    // the result must be absent here too.
    spool.setPricePerKilogram(std::nan(""));
    EXPECT_FALSE(spool.pricePerGram());
    EXPECT_EQ(spool.effectiveCurrencyCode(), QStringLiteral("EUR"));
    // A single space is not empty and is returned as it stands, whereas the empty code set next
    // falls back on the locale.
    spool.setPriceCurrencyCode(QStringLiteral(" "));
    EXPECT_EQ(spool.effectiveCurrencyCode(), QStringLiteral(" "));
    spool.setPriceCurrencyCode(QString());
    // A default-constructed QLocale takes the current default. It is kept to be restored below,
    // because the default is shared by the whole process and would carry over into later tests.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(spool.effectiveCurrencyCode(), QStringLiteral("USD"));
    QLocale::setDefault(QLocale::c());
    // The spool has not changed since the last check, so the locale is consulted on each call; the
    // C locale, which names no country, leads to EUR.
    EXPECT_EQ(spool.effectiveCurrencyCode(), QStringLiteral("EUR"));
    EXPECT_EQ(FilamentSpool::defaultCurrencyCode(), QStringLiteral("EUR"));
    QLocale::setDefault(previous);
    // A net weight of NaN must give 0 and not pass through.
    spool.setNetGrams(std::nan(""));
    EXPECT_EQ(spool.remainingGrams(), 0);
}

// The first profile marked as default wins; with none marked the first of the list is used, and an
// empty list gives null.
TEST(CatalogRecords, DefaultProfileChoice)
{
    auto make = [](const char* name, bool isDefault) {
        return new PrinterProfile(QString::fromLatin1(name), 0.4, 0.2, 220, 220, 250, 60, 150, 15, 2, isDefault);
    };
    std::unique_ptr<PrinterProfile> a(make("A", false)), b(make("B", false)), c(make("C", false));
    EXPECT_EQ(PrinterProfile::defaultProfile({}), nullptr);
    EXPECT_EQ(PrinterProfile::defaultProfile({a.get(), b.get(), c.get()}), a.get());
    // Being chosen for lack of a marked profile does not mark the record.
    EXPECT_FALSE(a->isDefault());
    c->setIsDefault(true);
    EXPECT_EQ(PrinterProfile::defaultProfile({a.get(), b.get(), c.get()}), c.get());
    // Both B and C are marked now. B wins by its place in the list, although C was marked earlier.
    b->setIsDefault(true);
    EXPECT_EQ(PrinterProfile::defaultProfile({a.get(), b.get(), c.get()}), b.get());
}

// Runs a table of quantity and printed pairs through a fresh project for each case.
TEST(CatalogRecords, ProjectTotalsAndProgress)
{
    struct Case {
        std::vector<std::pair<qint64, qint64>> items; // quantity, printed
        qint64 total;
        qint64 printed;
        bool complete;
        std::optional<double> progress;
    };
    // Prints beyond the quantity do not count and negative numbers count as 0. In the second case
    // 3 of 3 and 1 of 2 make 4 of 5, or 0.8. In the last, the item wanting -2 adds nothing and the
    // other gives 0 of 4. A total of 0 has no progress and is not complete.
    const Case cases[] = {
        {{}, 0, 0, false, std::nullopt},
        {{{3, 5}, {2, 1}}, 5, 4, false, 0.8},
        {{{3, 3}, {2, 2}}, 5, 5, true, 1.0},
        {{{0, 0}, {0, 0}}, 0, 0, false, std::nullopt},
        {{{-2, 1}, {4, -3}}, 4, 0, false, 0.0},
    };
    for (const Case& test : cases) {
        PrintProject project(QStringLiteral("P"), QString());
        QList<PrintProjectItem*> items;
        for (const auto& [quantity, printed] : test.items)
            items.append(new PrintProjectItem(quantity, printed));
        project.setItems(items);
        EXPECT_EQ(project.totalQuantity(), test.total);
        EXPECT_EQ(project.printedQuantity(), test.printed);
        EXPECT_EQ(project.isComplete(), test.complete);
        // Compared as optionals, so an absent progress is not mistaken for 0.0.
        EXPECT_EQ(project.progress(), test.progress);
        // The items are unlinked before they are deleted, while the project is still alive.
        project.setItems({});
        qDeleteAll(items);
    }
    // An item that wants nothing is complete, unlike a project whose total is 0.
    PrintProjectItem done(0, 0);
    EXPECT_TRUE(done.isComplete());
    // 4 - 6 would be -2; the remainder stops at 0.
    EXPECT_EQ(PrintProjectItem(4, 6).remainingQuantity(), 0);
}
