// The catalogue window's rules as pure functions: column counts, arrow-key targets, the
// keyboard cursor, the empty states, the sidebar's sections, the error alert's message.

#include "CatalogWindowFixture.h"

#include "CatalogWindow/CatalogEmptyState.h"
#include "CatalogWindow/CatalogGridGeometry.h"
#include "CatalogWindow/CatalogWindowContent.h"
#include "Messages/ErrorAlert.h"
#include "CatalogWindow/KeyboardNavigation.h"
#include "CatalogWindow/SidebarSections.h"

using KeyboardNavigation::Direction;

// A grid of n columns needs 140n + 16(n − 1), because gaps lie only between the cells.
TEST(CatalogGridGeometry, ColumnCountFitsColumnsOf140WithGapsOf16)
{
    // The pairs sit on both sides of each step: two columns need 2 × 140 + 16 = 296, so 295 still
    // gives 1, and three need 3 × 140 + 32 = 452, so 451 still gives 2. At 1000, six columns take
    // 920 and a seventh would need 1076. Zero, negative and too narrow widths still give one
    // column, so callers can divide by the count.
    const std::pair<double, int> cases[] = {{0, 1}, {-5, 1}, {139, 1}, {295, 1}, {296, 2}, {451, 2}, {452, 3}, {1000, 6}};
    for (const auto& [width, columns] : cases)
        EXPECT_EQ(CatalogGridGeometry::columnCount(width), columns) << width;
}

TEST(CatalogGridGeometry, CellsShareTheWidthWithin140And200)
{
    // Two columns in 400: (400 − 16) / 2 = 192; a narrow grid keeps 140; a wide one caps at 200.
    EXPECT_EQ(CatalogGridGeometry::cellSize(400).width(), 192);
    EXPECT_EQ(CatalogGridGeometry::cellSize(100).width(), 140);
    // Three columns fit in 455, and the two gaps take 32: (455 − 32) / 3 = 141.
    EXPECT_EQ(CatalogGridGeometry::cellSize(455).width(), 141);
    // Only the upper bound is checked here. By the column rule 32 columns fit in 5000, and each
    // one's share is (5000 − 31 × 16) / 32 = 140.75.
    EXPECT_LE(CatalogGridGeometry::cellSize(5000).width(), 200);
    const QSize cell = CatalogGridGeometry::cellSize(400);
    EXPECT_EQ(cell.height(), cell.width() + CatalogGridGeometry::captionHeight);
}

TEST(KeyboardNavigation, TargetsInAGridOfFourColumnsAndTenObjects)
{
    // An empty from means that no object has the cursor yet.
    struct Case {
        std::optional<int> from;
        Direction direction;
        int to;
    };
    // The rows hold indices 0–3, 4–7 and 8–9, so the last row is short. Down from 6 would reach
    // 10, which doesn't exist, and lands on the last object, 9; down from 8 or 9, already in the
    // last row, stays put. Up from the first row stays too. Left and right follow the reading
    // order across row ends: 3 goes right to 4, and 4 left to 3. With no start, or one past the
    // end such as 42, every direction leads to 0.
    const Case cases[] = {
        {5, Direction::down, 9},  {6, Direction::down, 9},   {9, Direction::down, 9}, {2, Direction::up, 2},
        {6, Direction::up, 2},    {0, Direction::left, 0},   {3, Direction::right, 4}, {4, Direction::left, 3},
        {9, Direction::right, 9}, {1, Direction::down, 5},   {8, Direction::down, 8},
        {std::nullopt, Direction::up, 0}, {std::nullopt, Direction::right, 0}, {42, Direction::left, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyboardNavigation::keyboardTarget(c.from, c.direction, 4, 10), c.to)
            << c.from.value_or(-1) << " dir " << int(c.direction);
}

TEST(KeyboardNavigation, ListModeAndEmptyLists)
{
    // The list is a grid of one column, so up and down move by a single object.
    EXPECT_EQ(KeyboardNavigation::keyboardTarget(3, Direction::down, 1, 10), 4);
    EXPECT_EQ(KeyboardNavigation::keyboardTarget(3, Direction::up, 1, 10), 2);
    EXPECT_EQ(KeyboardNavigation::keyboardTarget(3, Direction::up, 0, 10), 2); // columns taken as at least 1
    // With no objects there is no valid index to give, so the answer is empty, not the 0 that a
    // missing start gives in a filled grid.
    EXPECT_EQ(KeyboardNavigation::keyboardTarget(std::nullopt, Direction::down, 4, 0), std::nullopt);
}

TEST(KeyboardNavigation, CursorFallsBackToTheFirstVisibleSelectedObject)
{
    CatalogFixture fixture;
    fixture.add("A");
    fixture.add("B");
    fixture.add("C");
    fixture.saveAndReload();
    // The identifiers come from the same list the function searches, so the expected positions 1
    // and 2 hold whatever the sort order.
    const QList<Object3D*> objects = fixture.state->snapshot().filteredObjects();
    const PersistentIdentifier b = objects[1]->persistentModelID();
    const PersistentIdentifier c = objects[2]->persistentModelID();
    // A visible cursor wins over the selection: c is at 2, although the selected b comes earlier.
    EXPECT_EQ(KeyboardNavigation::keyboardCursorIndex(objects, c, {b}), 2);
    // A cursor on an object no longer visible is ignored.
    EXPECT_EQ(KeyboardNavigation::keyboardCursorIndex(objects.mid(0, 2), c, {c, b}), 1);
    // With neither a cursor nor a selection the function doesn't invent a start; keyboardTarget
    // then turns the missing index into 0.
    EXPECT_EQ(KeyboardNavigation::keyboardCursorIndex(objects, std::nullopt, {}), std::nullopt);
}

TEST(CatalogEmptyState, DecisionTable)
{
    using Action = CatalogEmptyState::Action;
    // In the inputs, the first flag picks the favourites texts once search and format are ruled
    // out. The import buttons need both the second and the third flag.
    struct Case {
        CatalogEmptyState::Inputs inputs;
        QString image, title, message;
        Action action;
    };
    // The order of the checks matters when several inputs are set: a search text comes before a
    // format, a format before the favourites flag, and the general texts come last. So "vis" with
    // the STL format talks about the search, and 3MF among the favourites talks about the format.
    // A search of two spaces counts as a search: it isn't trimmed, and the message quotes it as
    // typed.
    const Case cases[] = {
        {{"vis", ModelFileFormat::stl, false, false, true}, "magnifyingglass", "Aucun résultat",
         "Aucun objet ne correspond à « vis ».", Action::clearSearch},
        {{"  ", std::nullopt, false, false, true}, "magnifyingglass", "Aucun résultat",
         "Aucun objet ne correspond à «    ».", Action::clearSearch},
        {{"", ModelFileFormat::threeMF, true, false, true}, "line.3.horizontal.decrease.circle", "Aucun résultat",
         "Aucun objet au format 3MF dans cette sélection.", Action::showAllFormats},
        {{"", std::nullopt, true, false, true}, "star", "Aucun favori",
         "Activez « Favori » dans les informations d'un objet, ou dans le menu Objet, pour le retrouver ici.",
         Action::none},
        {{"", std::nullopt, true, true, true}, "star", "Aucun favori",
         "Activez « Favori » dans les informations d'un objet, ou dans le menu Objet, pour le retrouver ici.",
         Action::importButtons},
        {{"", std::nullopt, false, false, true}, "cube.transparent", "Aucun objet",
         "Ce dossier ne contient aucun objet 3D pris en charge.", Action::none},
        {{"", std::nullopt, false, true, true}, "cube.transparent", "Aucun objet",
         "Importez un dossier ou des fichiers pour commencer votre catalogue.", Action::importButtons},
        {{"", std::nullopt, false, true, false}, "cube.transparent", "Aucun objet",
         "Importez un dossier ou des fichiers pour commencer votre catalogue.", Action::none},
    };
    for (const Case& c : cases) {
        const CatalogEmptyState state = CatalogEmptyState::resolve(c.inputs);
        EXPECT_EQ(state.systemImage, c.image) << c.message.toStdString();
        EXPECT_EQ(state.title, c.title);
        EXPECT_EQ(state.message, c.message);
        EXPECT_EQ(state.action, c.action) << c.message.toStdString();
    }
}

TEST(SidebarSections, AnEmptyCatalogueShowsOnlyTheThreeFixedRowsWithoutBadges)
{
    // Sections without content are left out rather than shown empty, so no counts and no libraries
    // leave a single section.
    const QList<SidebarSection> sections = SidebarSections::build(CatalogCounts{}, {});
    // Stops the test here on a wrong size, before sections[0] reads past the end of an empty list.
    ASSERT_EQ(sections.size(), 1);
    EXPECT_EQ(sections[0].header, "Bibliothèque");
    ASSERT_EQ(sections[0].rows.size(), 3);
    QStringList identifiers;
    for (const SidebarRow& row : sections[0].rows) {
        identifiers.append(row.identifier);
        EXPECT_EQ(row.count, 0);
    }
    EXPECT_EQ(identifiers, QStringList({"sidebar.all", "sidebar.recent", "sidebar.favorites"}));
}

TEST(SidebarSections, LibrariesFormatsTagsAndReviewRows)
{
    CatalogFixture fixture;
    Object3D* a = fixture.add("A", "stl");
    fixture.add("B", "3mf");
    fixture.addLibrary("Atelier", {a});
    fixture.addLibrary("Vide", {});
    fixture.saveAndReload();
    // Real counts serve as the base for the libraries and formats; the tags and the rows to check
    // are then overwritten by hand, which spares the fixture from producing duplicates or lost
    // files.
    CatalogCounts counts = fixture.state->snapshot().counts();
    counts.tagsInUse = {"PLA"};
    // The key is in lower case while the tag in use is "PLA": the badge of 4 is found only if the
    // lookup ignores case, and the row keeps the spelling in use.
    counts.byTag = {{"pla", 4}};
    counts.orphaned = 0;
    counts.missing = 0;
    // Only the number of identifiers matters for the badge, so an empty one can stand beside a
    // real one to make 2.
    counts.probableDuplicates = {a->persistentModelID(), PersistentIdentifier{}};

    const QList<SidebarSection> sections = SidebarSections::build(counts, fixture.state->snapshot().libraries());
    QStringList headers;
    for (const SidebarSection& section : sections)
        headers.append(section.header);
    // The order is part of the check, and the indices used below depend on it.
    EXPECT_EQ(headers, QStringList({"Bibliothèque", "Mes bibliothèques", "Types de fichiers", "Tags", "À vérifier"}));
    const SidebarSection& libraries = sections[1];
    ASSERT_EQ(libraries.rows.size(), 2);
    EXPECT_EQ(libraries.rows[0].identifier, "sidebar.library.Atelier");
    EXPECT_EQ(libraries.rows[0].count, 1);
    EXPECT_EQ(libraries.rows[1].count, 0); // an empty library shows no badge
    EXPECT_EQ(libraries.rows[0].selection.kind(), SidebarSelection::Kind::library);
    const SidebarRow& tag = sections[3].rows.at(0);
    EXPECT_EQ(tag.count, 4);
    EXPECT_EQ(tag.selection, SidebarSelection::tag("PLA"));
    EXPECT_EQ(tag.identifier, "sidebar.tag.PLA");
    EXPECT_EQ(sections[2].rows.at(0).identifier, "sidebar.format.stl");
    // Only the duplicates row, badge 2, with its tooltip.
    ASSERT_EQ(sections[4].rows.size(), 1);
    EXPECT_EQ(sections[4].rows[0].title, "Doublons probables");
    EXPECT_EQ(sections[4].rows[0].count, 2);
    EXPECT_FALSE(sections[4].rows[0].help.isEmpty());

    counts.probableDuplicates.clear();
    counts.missing = 3;
    // Passing no libraries removes their section and shifts the indices, hence last() for the
    // section to check.
    const QList<SidebarSection> missing = SidebarSections::build(counts, {});
    EXPECT_EQ(missing.last().rows.size(), 1);
    EXPECT_EQ(missing.last().rows[0].selection, SidebarSelection::missingFiles());
    // With its three counts at zero the section goes away, and the tags, still in the counts,
    // become the last one.
    counts.missing = 0;
    EXPECT_NE(SidebarSections::build(counts, {}).last().header, "À vérifier");
}

TEST(Feedback, ErrorMessageJoinsReasonAndSuggestionWithOneSpace)
{
    EXPECT_EQ(ErrorAlert::message(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(ErrorAlert::message(QString("Raison."), std::nullopt), "Raison.");
    EXPECT_EQ(ErrorAlert::message(std::nullopt, QString("Conseil.")), "Conseil.");
    EXPECT_EQ(ErrorAlert::message(QString("Raison."), QString("Conseil.")), "Raison. Conseil.");
    // An empty reason is still a reason: the result is an empty string, not the missing value that
    // two absent parts give.
    EXPECT_EQ(ErrorAlert::message(QString(""), std::nullopt), "");
}

TEST(Feedback, ImportProgressIsAnnouncedAtOneAndEveryMultipleOf25)
{
    QList<int> announced;
    // Zero counts as a multiple of 25, so it is announced as well. The loop ends at 60, before the
    // next announcement at 75.
    for (int count = 0; count <= 60; ++count)
        if (CatalogGridView::announcesImportProgress(count))
            announced.append(count);
    EXPECT_EQ(announced, QList<int>({0, 1, 25, 50}));
}
