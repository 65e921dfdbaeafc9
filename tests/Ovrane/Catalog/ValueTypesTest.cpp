/*
 * Pins the text forms and equality of the catalog's small value types: the JSON written for a
 * sidebar selection, the raw values and French titles of sort orders and display modes, and the
 * wording of operation notices. Selections are checked in both directions, from value to JSON and
 * from JSON to an optional that stays empty when the text is refused. No catalog is needed: the
 * tests build their values on the spot and share just one constant identifier.
 */
#include "Catalog/CatalogDisplayMode.h"
#include "Catalog/CatalogSortOrder.h"
#include "Catalog/OperationNotice.h"
#include "Catalog/SidebarSelection.h"

#include <gtest/gtest.h>

namespace {

const PersistentIdentifier libraryID{QStringLiteral("5F0C2A1E-0000-4000-8000-000000000001"), QStringLiteral("Library"), 7};

} // namespace

TEST(SidebarSelection, EveryCaseWritesOneMemberAndReadsBackEqual)
{
    const struct {
        SidebarSelection selection;
        QString json;
    } cases[] = {
        {SidebarSelection::all(), QStringLiteral(R"({"all":{}})")},
        {SidebarSelection::recent(), QStringLiteral(R"({"recent":{}})")},
        {SidebarSelection::favorites(), QStringLiteral(R"({"favorites":{}})")},
        {SidebarSelection::orphaned(), QStringLiteral(R"({"orphaned":{}})")},
        {SidebarSelection::missingFiles(), QStringLiteral(R"({"missingFiles":{}})")},
        {SidebarSelection::probableDuplicates(), QStringLiteral(R"({"probableDuplicates":{}})")},
        {SidebarSelection::fileType(ModelFileFormat::threeMF), QStringLiteral(R"({"fileType":{"_0":"3mf"}})")},
        {SidebarSelection::fileType(ModelFileFormat::stl), QStringLiteral(R"({"fileType":{"_0":"stl"}})")},
        {SidebarSelection::tag(QStringLiteral("Pièce \"spéciale\"")),
         QStringLiteral(R"({"tag":{"_0":"Pièce \"spéciale\""}})")},
        {SidebarSelection::library(libraryID),
         QStringLiteral(R"({"library":{"_0":"x-ovrane-record://5F0C2A1E-0000-4000-8000-000000000001/Library/7"}})")},
    };
    for (const auto& c : cases) {
        // Compared as text, so spacing and escaping count as well as content.
        EXPECT_EQ(c.selection.jsonString(), c.json);
        const std::optional<SidebarSelection> read = SidebarSelection::fromJsonString(c.json);
        // ASSERT rather than EXPECT, because the next lines dereference the optional.
        ASSERT_TRUE(read) << c.json.toStdString();
        EXPECT_EQ(*read, c.selection) << c.json.toStdString();
        // Equal selections must hash alike, or hashed containers would fail to find a selection
        // that was read back.
        EXPECT_EQ(qHash(*read), qHash(c.selection));
    }
}

TEST(SidebarSelection, MalformedTextRestoresNothing)
{
    // The texts fail at different depths: parsing, the outer value, the number of cases, the shape
    // of the inner object, and last the value itself.
    const char* refused[] = {
        "",
        "not json",
        "[]",
        "{}",
        R"({"all":{},"recent":{}})",            // two cases
        R"({"everything":{}})",                 // no member names a case
        R"({"all":true})",                      // the value is no object
        R"({"all":[]})",
        R"({"fileType":{"_0":"xyz"}})",         // no format has that raw value
        R"({"fileType":{"_0":"STL"}})",         // raw values are exact
        R"({"fileType":{}})",                   // no value
        R"({"tag":{"_0":3}})",                  // a value of the wrong kind
        R"({"library":{"_0":"not an identifier"}})",
    };
    for (const char* text : refused)
        EXPECT_FALSE(SidebarSelection::fromJsonString(QString::fromUtf8(text))) << text;

    // Members that name no case, and extra members of the inner object, are ignored.
    const auto lenient = SidebarSelection::fromJsonString(QStringLiteral(R"({"x":1,"tag":{"_0":"PLA","_1":2}})"));
    // "x" names no case and so does not count as one, whereas "recent" next to "all" above makes
    // two cases and is refused.
    ASSERT_TRUE(lenient);
    EXPECT_EQ(*lenient, SidebarSelection::tag(QStringLiteral("PLA")));
}

TEST(SidebarSelection, TagsCompareExactlyAndValuesMatter)
{
    EXPECT_NE(SidebarSelection::tag(QStringLiteral("PLA")), SidebarSelection::tag(QStringLiteral("pla")));
    EXPECT_NE(SidebarSelection::fileType(ModelFileFormat::stl), SidebarSelection::fileType(ModelFileFormat::obj));
    EXPECT_NE(SidebarSelection::all(), SidebarSelection::recent());
    // A default-constructed selection stands for the whole catalog, not for an empty state.
    EXPECT_EQ(SidebarSelection(), SidebarSelection::all());
}

TEST(CatalogEnums, RawValuesTitlesAndOrder)
{
    EXPECT_EQ(CatalogSortOrders::rawValue(CatalogSortOrder::dateCreated), QStringLiteral("dateCreated"));
    EXPECT_EQ(CatalogSortOrders::fromRawValue(QStringLiteral("rating")), CatalogSortOrder::rating);
    EXPECT_FALSE(CatalogSortOrders::fromRawValue(QStringLiteral("Rating")));
    // Collecting the titles through allCases lets one comparison pin both the wording and the
    // order of the cases.
    QStringList titles;
    for (CatalogSortOrder order : CatalogSortOrders::allCases)
        titles.append(CatalogSortOrders::title(order));
    EXPECT_EQ(titles, (QStringList{"Nom", "Date d'ajout", "Date de création", "Note", "Tags"}));

    EXPECT_EQ(CatalogDisplayModes::fromRawValue(QStringLiteral("list")), CatalogDisplayMode::list);
    EXPECT_FALSE(CatalogDisplayModes::fromRawValue(QStringLiteral("table")));
    EXPECT_EQ(CatalogDisplayModes::title(CatalogDisplayMode::grid), QStringLiteral("Grille"));
    EXPECT_EQ(CatalogDisplayModes::title(CatalogDisplayMode::list), QStringLiteral("Liste"));

    const OperationNotice repair{OperationNotice::Kind::batchRepair, QStringLiteral("3 fichiers réparés")};
    EXPECT_EQ(repair.identity(), QStringLiteral("batchRepair"));
    EXPECT_EQ(repair.title(), QStringLiteral("Relocalisation terminée"));
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ((OperationNotice{OperationNotice::Kind::importSkipped, {}}.title()), QStringLiteral("Import partiel"));
}
