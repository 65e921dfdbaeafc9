/*
 * Fills the object context menu and the toolbar's menus without opening them on screen, then
 * compares their rows and triggers them. A triggered row has one of two outcomes: a request that
 * lands in the fixture's log, or a change to the catalogue state, such as library members, objects
 * pending removal, sort order or filter. The toolbar reads its commands through a source that
 * watches the state, so its buttons are checked after a turn of the event loop and its menus after
 * their opening signal.
 */
#include "CommandsFixture.h"

#include "Commands/CatalogToolbar.h"
#include "Commands/CommandTargets.h"
#include "Commands/ObjectContextMenu.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace {

// Separators become a dash, so a single list comparison covers the grouping of the rows as well as
// their order and wording.
QStringList titles(const QMenu& menu)
{
    QStringList list;
    for (QAction* item : menu.actions())
        list << (item->isSeparator() ? QStringLiteral("—") : item->text());
    return list;
}

// Only a row that carries a menu matches, by its exact title. Null means there is no such submenu,
// which tests use to check that one is absent.
QMenu* submenu(const QMenu& menu, const QString& title)
{
    for (QAction* item : menu.actions())
        if (item->menu() && item->text() == title)
            return item->menu();
    return nullptr;
}

// The first row with this exact text, or null. Labels that include a count or a slicer's name must
// be given in full, as in "Retirer du catalogue (3)…".
QAction* item(const QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

} // namespace

TEST(ContextMenu, OneObjectOffersItsOwnWindowAndRevealOrRepair)
{
    CommandsFixture f;
    f.requests.setSlicerMenuTitle(QStringLiteral("Envoyer vers Trancheur…"));
    f.select({0, 1});
    QMenu menu;
    // C is outside the multiple selection: it alone.
    ObjectContextMenu::populate(menu, *f.state, f.requests, f.objects[2]);
    EXPECT_EQ(titles(menu), (QStringList{"Ouvrir dans une fenêtre indépendante", "—", "Ajouter à…",
                                         "Afficher dans le gestionnaire de fichiers", "Envoyer vers Trancheur…", "—",
                                         "Retirer du catalogue…"}));
    // Removal only marks C as pending. The object still exists, so the rows triggered next can act
    // on it.
    item(menu, "Retirer du catalogue…")->trigger();
    EXPECT_EQ(f.names(f.state->status().objectsPendingRemoval()), QStringList{"C"});
    item(menu, "Ouvrir dans une fenêtre indépendante")->trigger();
    // The last row of the submenu is the new library one, hence "new library C" in the log.
    submenu(menu, "Ajouter à…")->actions().last()->trigger();
    EXPECT_EQ(f.calls, (QStringList{"open C", "new library C"}));

    f.markMissing(0);
    QMenu missing;
    // D's file is present while A's is missing: the reveal row depends on the object the menu is
    // for, not on the rest of the catalogue.
    ObjectContextMenu::populate(missing, *f.state, f.requests, f.objects[3]);
    EXPECT_TRUE(item(missing, "Afficher dans le gestionnaire de fichiers"));
    f.select({0});
    QMenu repair;
    ObjectContextMenu::populate(repair, *f.state, f.requests, f.objects[0]);
    EXPECT_TRUE(item(repair, "Réparer l'emplacement…"));
    EXPECT_FALSE(item(repair, "Afficher dans le gestionnaire de fichiers"));
    // A is in both libraries. They are listed by name, although the shelf was created before the
    // box.
    EXPECT_EQ(titles(*submenu(repair, "Retirer de…")), (QStringList{"Boîte", "Étagère"}));
}

TEST(ContextMenu, SeveralObjectsActOnTheWholeSelection)
{
    CommandsFixture f;
    f.select({0, 1, 2});
    QMenu menu;
    // B belongs to the selection, so the menu targets A, B and C together. C is in no library yet,
    // so no library holds all three and "Retirer de…" is absent.
    ObjectContextMenu::populate(menu, *f.state, f.requests, f.objects[1]);
    EXPECT_EQ(titles(menu), (QStringList{"Ajouter à…", "Envoyer vers le trancheur…", "—", "Retirer du catalogue (3)…"}));
    EXPECT_EQ(titles(*submenu(menu, "Ajouter à…")), (QStringList{"Boîte", "Étagère", "—", "Nouvelle bibliothèque…"}));
    // The first row is the box, which already holds A. Adding A, B and C leaves three members,
    // without a second A.
    submenu(menu, "Ajouter à…")->actions().first()->trigger();
    item(menu, "Envoyer vers le trancheur…")->trigger();
    item(menu, "Retirer du catalogue (3)…")->trigger();
    // Only the slicer goes through the window's requests. The addition and the removal act on the
    // catalogue state and leave no line in the log.
    EXPECT_EQ(f.calls, QStringList{"slicer A,B,C"});
    EXPECT_EQ(f.members(f.box), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(f.names(f.state->status().objectsPendingRemoval()), (QStringList{"A", "B", "C"}));

    // Targets in one common library offer "Retirer de…" with it alone (B and C share the box
    // since the addition above), and remove from it.
    f.select({1, 2});
    QMenu two;
    ObjectContextMenu::populate(two, *f.state, f.requests, f.objects[1]);
    // B is in the shelf and the box, C in the box alone, so the box is the only library they
    // share.
    EXPECT_EQ(titles(*submenu(two, "Retirer de…")), QStringList{"Boîte"});
    submenu(two, "Retirer de…")->actions().first()->trigger();
    EXPECT_EQ(f.members(f.box), QStringList{"A"});
}

TEST(ContextMenu, WithoutLibrariesAddHoldsOnlyTheNewLibrary)
{
    CommandsFixture f;
    f.context().deleteRecord(f.shelf);
    f.context().deleteRecord(f.box);
    f.saveAndReload();
    QMenu menu;
    ObjectContextMenu::populate(menu, *f.state, f.requests, f.objects[0]);
    EXPECT_EQ(titles(*submenu(menu, "Ajouter à…")), QStringList{"Nouvelle bibliothèque…"});
    EXPECT_FALSE(submenu(menu, "Retirer de…"));
}

TEST(Toolbar, FollowsTheWindowAndActsThroughItsCommands)
{
    CommandsFixture f;
    // The function is called for the commands as they stand at that time. It refers to the
    // fixture, which is declared first and therefore outlives the source and the toolbar.
    CatalogCommandsSource source([&f] { return f.commands(); });
    source.watch(*f.state);
    CatalogToolbar toolbar(source);
    toolbar.resize(800, 40);
    toolbar.show();

    const auto value = [](QToolButton* button) {
        return button->property(CatalogToolbar::accessibleValueProperty).toString();
    };
    EXPECT_EQ(value(toolbar.filterButton()), QStringLiteral("Tous les formats"));
    EXPECT_EQ(value(toolbar.sortButton()), QStringLiteral("Nom"));
    EXPECT_EQ(value(toolbar.displayButton()), QStringLiteral("Grille"));
    EXPECT_EQ(toolbar.inspectorButton()->toolTip(), QStringLiteral("Masquer l'inspecteur"));
    // Assistive technology reads the value through this interface, so the property alone would not
    // prove that it is exposed.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(toolbar.sortButton())->text(QAccessible::Value),
              QStringLiteral("Nom"));

    // Display mode changed elsewhere (the menu bar): symbol and value follow.
    f.state->snapshot().setDisplayMode(CatalogDisplayMode::list);
    // One turn of the event loop lets a pending refresh run before the buttons are read.
    QTest::qWait(1);
    EXPECT_EQ(value(toolbar.displayButton()), QStringLiteral("Liste"));
    EXPECT_EQ(toolbar.displayButton()->property(CatalogToolbar::symbolProperty), QStringLiteral("list.bullet"));

    // The pickers write through the commands.
    QMenu* sort = toolbar.sortButton()->menu();
    // Emitting the signal stands in for opening the menu, which gets its rows filled without a
    // popup that would need closing.
    emit sort->aboutToShow();
    item(*sort, "Note")->trigger();
    EXPECT_EQ(f.state->snapshot().sortOrder(), CatalogSortOrder::rating);
    QMenu* filter = toolbar.filterButton()->menu();
    emit filter->aboutToShow();
    EXPECT_EQ(titles(*filter), (QStringList{"Tous les formats", "—", "STL"}));
    item(*filter, "STL")->trigger();
    EXPECT_EQ(f.state->snapshot().selectedFormatFilter(), ModelFileFormat(ModelFileFormat::stl));
    QTest::qWait(1);
    EXPECT_EQ(value(toolbar.filterButton()), QStringLiteral("STL"));

    // The inspector starts out shown. The click sends a request, and the fixture answers it by
    // storing the new visibility.
    toolbar.inspectorButton()->click();
    EXPECT_FALSE(f.inspectorShown());
    // The source watches the catalogue state, whereas the inspector's visibility lives in the
    // requests object, so the change has to be announced by hand.
    source.notifyChanged();
    QTest::qWait(1);
    EXPECT_EQ(toolbar.inspectorButton()->toolTip(), QStringLiteral("Afficher l'inspecteur"));

    QMenu* add = toolbar.addButton()->menu();
    emit add->aboutToShow();
    EXPECT_EQ(titles(*add), (QStringList{"Importer un dossier…", "Importer des fichiers…", "—", "Nouvelle bibliothèque…",
                                         "—", "Exporter des bibliothèques…", "Importer une bibliothèque…"}));
    // The fixture's two libraries make the export available; the empty catalogue below shows the
    // opposite case.
    EXPECT_TRUE(item(*add, "Exporter des bibliothèques…")->isEnabled());
}

TEST(Toolbar, AnEmptyCatalogueListsOnlyAllFormatsAndCannotExport)
{
    CatalogFixture empty;
    CatalogWindowRequests requests{CatalogWindowRequests::every};
    // Nothing changes during this test, so the source does not watch the state: each menu takes
    // its rows from the commands when it is about to show.
    CatalogCommandsSource source([&] { return CatalogWindowCommandsBuilder::makeWindowCommands(*empty.state, requests); });
    CatalogToolbar toolbar(source);
    emit toolbar.filterButton()->menu()->aboutToShow();
    EXPECT_EQ(titles(*toolbar.filterButton()->menu()), QStringList{"Tous les formats"});
    emit toolbar.addButton()->menu()->aboutToShow();
    EXPECT_FALSE(item(*toolbar.addButton()->menu(), "Exporter des bibliothèques…")->isEnabled());
}
