// A store written with the first schema version opens under the current one with every value
// kept and every added property at its default.
#include "Persistence/Database.h"
#include "Persistence/ModelContext.h"
#include "Store/FilamentSpool.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/OvraneMigrationPlan.h"
#include "Store/OvraneSchemaV1.h"
#include "Store/OvraneSchemaV2.h"
#include "Store/PrintProject.h"
#include "Store/PrintRecord.h"
#include "Store/PrinterProfile.h"
#include "Store/Tag.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The tables of a first-version store, as such a store holds them, with one object in one
// library, two print records, a tag and the object's bookmark.
const char* const versionOneStore[] = {
    R"(CREATE TABLE "Object3D" ("_pk" INTEGER PRIMARY KEY, "name" TEXT NOT NULL DEFAULT '', "fileURL" TEXT, "fileExtension" TEXT NOT NULL DEFAULT '', "fileSize" INTEGER NOT NULL DEFAULT 0, "creationDate" INTEGER NOT NULL, "fileCreationDate" INTEGER, "fileModificationDate" INTEGER, "notes" TEXT NOT NULL DEFAULT '', "sourceFolderName" TEXT NOT NULL DEFAULT '', "printerName" TEXT NOT NULL DEFAULT '', "material" TEXT NOT NULL DEFAULT '', "source" TEXT NOT NULL DEFAULT '', "license" TEXT NOT NULL DEFAULT '', "isFavorite" INTEGER NOT NULL DEFAULT 0, "searchIdentifier" TEXT NOT NULL, "aiTags" TEXT NOT NULL DEFAULT '[]', "tags" TEXT NOT NULL DEFAULT '[]', "aiSummary" TEXT NOT NULL DEFAULT '', "rating" INTEGER NOT NULL DEFAULT 0, "printQualityRating" INTEGER NOT NULL DEFAULT 0, "printScaleRatio" TEXT NOT NULL DEFAULT '', "isMissing" INTEGER NOT NULL DEFAULT 0, "originalFileURL" TEXT, "isStoredOnCloud" INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE TABLE "Object3D_bookmarkData" ("_pk" INTEGER PRIMARY KEY, value BLOB NOT NULL))",
    R"(CREATE TABLE "Object3D_thumbnailData" ("_pk" INTEGER PRIMARY KEY, value BLOB NOT NULL))",
    R"(CREATE TABLE "Object3D_cloudBookmarkData" ("_pk" INTEGER PRIMARY KEY, value BLOB NOT NULL))",
    R"(CREATE TABLE "Library" ("_pk" INTEGER PRIMARY KEY, "name" TEXT NOT NULL DEFAULT '', "creationDate" INTEGER NOT NULL, "iconName" TEXT NOT NULL DEFAULT 'books.vertical.fill', "libraryIdentifier" TEXT NOT NULL))",
    R"(CREATE TABLE "Library_objects" (owner INTEGER NOT NULL, member INTEGER NOT NULL, PRIMARY KEY (owner, member)) WITHOUT ROWID)",
    R"(CREATE TABLE "PrintRecord" ("_pk" INTEGER PRIMARY KEY, "printerName" TEXT NOT NULL DEFAULT '', "qualityRating" INTEGER NOT NULL DEFAULT 3, "filamentName" TEXT NOT NULL DEFAULT '', "date" INTEGER NOT NULL, "object3D" INTEGER))",
    R"(CREATE TABLE "Tag" ("_pk" INTEGER PRIMARY KEY, "name" TEXT NOT NULL DEFAULT '', "colorHex" TEXT NOT NULL DEFAULT '#34C759'))",
    R"(INSERT INTO "Object3D" ("_pk", "name", "fileURL", "fileExtension", "fileSize", "creationDate", "notes", "isFavorite", "searchIdentifier", "aiTags", "tags", "rating", "printQualityRating", "isMissing", "isStoredOnCloud") VALUES (7, 'Dragon articulé', 'file:///models/dragon.stl', 'stl', 4200000, 1700000000000, 'fragile', 1, 'AAAA-BBBB', '["figurine"]', '["a","b"]', 4, 5, 1, 0))",
    R"(INSERT INTO "Object3D_bookmarkData" VALUES (7, X'4F56424D01'))",
    R"(INSERT INTO "Library" VALUES (3, 'Figurines', 1600000000000, 'cube.fill', 'LIB-1'))",
    R"(INSERT INTO "Library_objects" VALUES (3, 7))",
    R"(INSERT INTO "PrintRecord" VALUES (1, 'Atelier', 5, 'PLA', 1650000000000, 7))",
    R"(INSERT INTO "PrintRecord" VALUES (2, 'Atelier', 2, 'PETG', 1660000000000, 7))",
    R"(INSERT INTO "Tag" VALUES (1, 'Favori', '#FF9500'))",
    "PRAGMA user_version=1",
};

// Writes the store, leaving out the statements that name `leftOut`.
void writeStore(const QString& path, const QString& leftOut = {})
{
    // Goes below the record layer, so the tables are exactly those of the SQL text and do not
    // follow later changes to the record classes.
    auto database = Database::open(path, {});
    ASSERT_TRUE(database);
    // The order counts: tables come before the rows that fill them, and the version number is set
    // last.
    for (const char* sql : versionOneStore) {
        const QString statement = QString::fromUtf8(sql);
        // The match is plain text and respects case, so the caller passes the name with its
        // quotes. "Tag" in quotes drops that table and its row; without quotes it would also match
        // the aiTags column and drop the Object3D table.
        if (leftOut.isEmpty() || !statement.contains(leftOut)) {
            ASSERT_TRUE(database->execute(statement)) << sql;
        }
    }
}

// Opens a file under the current schema with the plan's migration step, which brings an older
// store up to date on the way. A refusal is recorded as a test failure and gives null, so callers
// check the result before using it.
std::unique_ptr<ModelContainer> openCurrent(const QString& path)
{
    auto container = ModelContainer::open(OvraneMigrationPlan::currentSchema(), StoreConfiguration::file(path),
                                          OvraneMigrationPlan::plan().step());
    EXPECT_TRUE(container) << (container ? "" : container.error().description().toStdString());
    return container ? std::move(*container) : nullptr;
}

} // namespace

TEST(SchemaVersions, DeclareTheirVersionsAndRecordTypes)
{
    EXPECT_EQ(OvraneSchemaV1::versionIdentifier().toString(), QStringLiteral("1.0.0"));
    EXPECT_EQ(OvraneSchemaV2::versionIdentifier().toString(), QStringLiteral("2.0.0"));
    EXPECT_EQ(OvraneSchemaV1::models(), (QStringList{"Object3D", "Library", "PrintRecord", "Tag"}));
    // The second version keeps the first four types in the same order and adds its own after them;
    // the lists are compared with their order.
    EXPECT_EQ(OvraneSchemaV2::models(), (QStringList{"Object3D", "Library", "PrintRecord", "Tag", "PrinterProfile",
                                                     "FilamentSpool", "PrintProject", "PrintProjectItem"}));
    EXPECT_TRUE(OvraneSchemaV1::schema().validationError().isEmpty());
    const auto& v1 = OvraneSchemaV1::schema();
    // The table above has 24 columns besides its key, and three side tables hold binary values,
    // which makes 27; the links to libraries and print records bring it to 29. Likewise a
    // library's 5 are four columns and its list of objects.
    EXPECT_EQ(v1.entity(OvraneSchemaV1::object3D).propertyCount(), 29);
    EXPECT_EQ(v1.entity(OvraneSchemaV1::library).propertyCount(), 5);
    EXPECT_EQ(v1.entity(OvraneSchemaV1::printRecord).propertyCount(), 5);
    EXPECT_EQ(v1.entity(OvraneSchemaV1::tag).propertyCount(), 2);
    // Positions are pinned as well as counts, so a property inserted or moved ahead of these two
    // is noticed even if the total stays the same.
    EXPECT_EQ(v1.entity(OvraneSchemaV1::object3D).property(25).name, QStringLiteral("isMissing"));
    EXPECT_EQ(v1.entity(OvraneSchemaV1::object3D).property(26).name, QStringLiteral("originalFileURL"));
    ASSERT_EQ(OvraneMigrationPlan::schemas().size(), 2u);
    // Two versions need one stage between them. It is a lightweight one: the step adds properties
    // and record types and leaves the existing values as they are.
    ASSERT_EQ(OvraneMigrationPlan::stages().size(), 1u);
    EXPECT_TRUE(OvraneMigrationPlan::stages().front().isLightweight());
    // Addresses are compared, so the plan must hand out the second version's own schema object and
    // not an equal copy.
    EXPECT_EQ(&OvraneMigrationPlan::currentSchema(), &OvraneSchemaV2::schema());
}

TEST(SchemaMigration, VersionOneStoreKeepsEveryValueAndTakesTheNewDefaults)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("default.store"));
    writeStore(path);
    {
        // The inner scope ends the container before the file is opened again below, so the later
        // checks read what was really written to disk.
        auto container = openCurrent(path);
        ASSERT_TRUE(container);
        ModelContext& context = container->mainContext();
        auto objects = context.fetch<Object3D>().value();
        ASSERT_EQ(objects.size(), 1);
        Object3D* object = objects.first();
        EXPECT_EQ(object->name(), QStringLiteral("Dragon articulé"));
        EXPECT_EQ(object->fileURL(), QUrl(QStringLiteral("file:///models/dragon.stl")));
        EXPECT_EQ(object->fileSize(), 4200000);
        // Dates are stored as milliseconds since 1970, and this is the number in the INSERT
        // statement.
        EXPECT_EQ(object->creationDate().toMSecsSinceEpoch(), 1700000000000);
        EXPECT_EQ(object->notes(), QStringLiteral("fragile"));
        EXPECT_TRUE(object->isFavorite());
        EXPECT_TRUE(object->isMissing());
        EXPECT_EQ(object->searchIdentifier(), QStringLiteral("AAAA-BBBB"));
        EXPECT_EQ(object->aiTags(), QStringList{QStringLiteral("figurine")});
        EXPECT_EQ(object->tags(), (QStringList{"a", "b"}));
        EXPECT_EQ(object->rating(), 4);
        EXPECT_EQ(object->printQualityRating(), 5);
        // The bookmark sits in a side table under the object's key, 7, and must still be found
        // from the object after the migration.
        EXPECT_EQ(object->bookmarkData(), QByteArray::fromHex("4F56424D01"));
        // There is no thumbnail row for key 7, and that must read as no value.
        EXPECT_FALSE(object->thumbnailData());
        // What the second version added.
        EXPECT_EQ(object->meshFingerprint(), QString());
        EXPECT_EQ(object->meshFingerprintVersion(), 0);
        EXPECT_FALSE(object->shapeDescriptor());
        EXPECT_EQ(object->meshGeometryVersion(), 0);
        EXPECT_EQ(object->meshWidthMM(), 0.0);
        EXPECT_EQ(object->meshVolumeMM3(), 0.0);
        EXPECT_EQ(object->meshOverhangAreaMM2(), 0.0);
        // The edge counts and the orientation start without a value, while the sizes above start
        // at 0. An object that was never measured can thus be told from one measured with no
        // boundary edges.
        EXPECT_FALSE(object->meshBoundaryEdgeCount());
        EXPECT_FALSE(object->meshNonManifoldEdgeCount());
        EXPECT_FALSE(object->meshOutwardOrientation());
        EXPECT_TRUE(object->projectItems().isEmpty());

        ASSERT_EQ(object->libraries().size(), 1);
        Library* library = object->libraries().first();
        EXPECT_EQ(library->name(), QStringLiteral("Figurines"));
        EXPECT_EQ(library->iconName(), QStringLiteral("cube.fill"));
        // One row of the link table, library 3 with object 7, must be visible from both ends.
        EXPECT_EQ(library->objects(), QList<Object3D*>{object});
        const auto records = object->printRecords();
        ASSERT_EQ(records.size(), 2);
        // Both records get the same checks, so the test does not depend on the order in which they
        // are returned.
        for (PrintRecord* record : records) {
            EXPECT_EQ(record->object3D(), object);
            EXPECT_EQ(record->gramsUsed(), 0.0);
            EXPECT_EQ(record->durationMinutes(), 0);
            EXPECT_EQ(record->spool(), nullptr);
        }
        auto tags = context.fetch<Tag>().value();
        ASSERT_EQ(tags.size(), 1);
        EXPECT_EQ(tags.first()->colorHex(), QStringLiteral("#FF9500"));
        EXPECT_EQ(context.fetchCount<PrinterProfile>().value(), 0);
        EXPECT_EQ(context.fetchCount<FilamentSpool>().value(), 0);
        EXPECT_EQ(context.fetchCount<PrintProject>().value(), 0);

        // The migrated store takes the new record types and links.
        auto* spool = new FilamentSpool(QStringLiteral("Bobine"), QStringLiteral("PLA"), 1.24, 1.75, 20, QStringLiteral("EUR"), 1000);
        context.insert(spool);
        // Joins a record that came from the old store to one of a type the old store did not know,
        // so this uses both a migrated row and a link added by the migration.
        records.first()->setSpool(spool);
        // 12.5 has an exact binary form, so it can be compared without a tolerance after being
        // saved and read back.
        object->setMeshWidthMM(12.5);
        ASSERT_TRUE(context.save());
    }
    auto database = Database::open(path, {});
    ASSERT_TRUE(database);
    // Read straight from the file: the migration has raised the stored version from 1 to 2.
    EXPECT_EQ(database->userVersion().value(), 2);
    // Opens a file that is already current, so the migration must leave it alone: the width and
    // the spool saved earlier have to be there still.
    auto reopened = openCurrent(path);
    ASSERT_TRUE(reopened);
    auto objects = reopened->mainContext().fetch<Object3D>().value();
    ASSERT_EQ(objects.size(), 1);
    EXPECT_EQ(objects.first()->meshWidthMM(), 12.5);
    EXPECT_EQ(reopened->mainContext().fetchCount<FilamentSpool>().value(), 1);
}

TEST(SchemaMigration, StoreThatIsNotTheVersionItClaimsIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("default.store"));
    writeStore(path, QStringLiteral("\"Tag\"")); // no Tag table
    // Opened directly and not through openCurrent, because that helper counts a refusal as a test
    // failure and here the refusal is what is wanted.
    auto container = ModelContainer::open(OvraneMigrationPlan::currentSchema(), StoreConfiguration::file(path),
                                          OvraneMigrationPlan::plan().step());
    ASSERT_FALSE(container);
    EXPECT_EQ(container.error().kind, PersistenceError::Kind::migrationFailed);
    // Nothing was changed: the store still says version 1.
    auto database = Database::open(path, {});
    ASSERT_TRUE(database);
    EXPECT_EQ(database->userVersion().value(), 1);
    // The version number alone would not reveal a migration that stopped half way, so a column
    // that only the second version has is looked for too. The step must take effect as a whole or
    // not at all.
    EXPECT_FALSE(database->tableColumns(QStringLiteral("Object3D")).value().contains(QStringLiteral("meshWidthMM")));
}
