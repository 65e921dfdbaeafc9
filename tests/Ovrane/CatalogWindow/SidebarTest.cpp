// The sidebar on real widgets: it always keeps a row selected, and library rows take drops of
// the grid's objects.

#include "CatalogWindowFixture.h"

#include "CatalogWindow/DraggedObjectIDs.h"
#include "CatalogWindow/SidebarView.h"
#include "Store/Library.h"
#include "TestSupport.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QTimer>
#include <QMimeData>

namespace {

// The sidebar refers to the state held by the base fixture. As a member of the derived struct it
// is destroyed before that state.
struct SidebarFixture : WindowStateFixture {
    std::unique_ptr<SidebarView> sidebar;

    void show()
    {
        sidebar = std::make_unique<SidebarView>(*state);
        sidebar->resize(220, 500);
        sidebar->show();
        // Row rectangles are read and clicked right after this, so the view has to be on screen
        // and laid out first.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sidebar.get()));
    }
    // Gives a point in viewport coordinates, which is why the events are sent to the viewport and
    // not to the sidebar. Needs show() first and a selection that has a row.
    QPoint centre(const SidebarSelection& selection) const
    {
        return sidebar->visualItemRect(sidebar->itemFor(selection)).center();
    }
};

} // namespace

TEST(Sidebar, ClicksSelectRowsAndEmptySpaceKeepsTheSelection)
{
    SidebarFixture f;
    f.add("A");
    f.saveAndReload();
    f.show();
    QTest::mouseClick(f.sidebar->viewport(), Qt::LeftButton, {}, f.centre(SidebarSelection::favorites()));
    EXPECT_EQ(f.state->snapshot().selectedSidebarItem(), SidebarSelection::favorites());
    // Far below the few rows of this catalogue, yet still inside the 220 × 500 widget.
    QTest::mouseClick(f.sidebar->viewport(), Qt::LeftButton, {}, QPoint(100, 480));
    EXPECT_EQ(f.state->snapshot().selectedSidebarItem(), SidebarSelection::favorites());
    EXPECT_TRUE(f.sidebar->itemFor(SidebarSelection::favorites())->isSelected());
    // A section header is not a row to select.
    QTest::mouseClick(f.sidebar->viewport(), Qt::LeftButton, {},
                      f.sidebar->visualItemRect(f.sidebar->topLevelItem(0)).center());
    EXPECT_EQ(f.state->snapshot().selectedSidebarItem(), SidebarSelection::favorites());
    // Even a cleared selection comes back.
    f.sidebar->clearSelection();
    // Read straight after clearSelection, with no event loop in between: the row has to come back
    // within that call.
    EXPECT_TRUE(f.sidebar->itemFor(SidebarSelection::favorites())->isSelected());
}

TEST(Sidebar, FollowsTheCatalogueAndTheStateSelection)
{
    SidebarFixture f;
    f.show();
    // Shown before anything is added, so only the section of fixed rows exists.
    EXPECT_EQ(f.sidebar->topLevelItemCount(), 1);
    Object3D* a = f.add("A");
    Library* atelier = f.addLibrary("Atelier", {a});
    f.saveAndReload();
    // Called by hand so that the test doesn't depend on when the sidebar hears of the reload.
    f.sidebar->rebuild();
    EXPECT_EQ(f.sidebar->topLevelItemCount(), 3); // Bibliothèque, Mes bibliothèques, Types de fichiers
    const SidebarSelection library = SidebarSelection::library(atelier->persistentModelID());
    // The opposite direction to a click: the state changes first and the widget has to follow.
    f.state->snapshot().setSelectedSidebarItem(library);
    EXPECT_TRUE(f.sidebar->itemFor(library)->isSelected());
    // The row's identifier is exposed as its accessible description.
    EXPECT_EQ(f.sidebar->itemFor(library)->data(0, Qt::AccessibleDescriptionRole).toString(), "sidebar.library.Atelier");
}

TEST(Sidebar, DropsOnALibraryRowGoToItsLibrary)
{
    SidebarFixture f;
    Object3D* a = f.add("A");
    Object3D* b = f.add("B");
    Library* atelier = f.addLibrary("Atelier", {a});
    f.saveAndReload();
    f.show();
    // The libraries section comes second, after the fixed rows, and Atelier is its only row.
    QTreeWidgetItem* row = f.sidebar->topLevelItem(1)->child(0);
    const QPoint at = f.sidebar->visualItemRect(row).center();
    // Only B is dragged, while the library already holds A: the final A, B shows that a drop adds
    // to the library and doesn't replace its content. The events keep a bare pointer to the
    // payload, so it has to outlive them.
    const std::unique_ptr<QMimeData> payload = DraggedObjectIDs::of({b}).toMimeData();
    QMimeData& data = *payload;
    // Qt sends moves and drops to the widget that took the drag's entry.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(f.sidebar->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(f.sidebar->viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(f.sidebar->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(f.names(atelier->objects()), QStringList({"A", "B"}));
    // Not on a fixed row, nor with a payload of another kind.
    const QPoint all = f.centre(SidebarSelection::all());
    QDropEvent onAll(all, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(f.sidebar->viewport(), &onAll);
    EXPECT_FALSE(onAll.isAccepted());
    QMimeData other;
    other.setText("x");
    QDragEnterEvent refused(at, Qt::CopyAction, &other, Qt::LeftButton, {});
    QApplication::sendEvent(f.sidebar->viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST(Sidebar, TheMissingFilesRowOffersTheSearchForAFolder)
{
    SidebarFixture f;
    Object3D* gone = f.add("Disparu");
    f.saveAndReload();
    // Set before the sidebar is built, because the row for missing files exists only while at
    // least one is counted.
    f.insights->insight(*gone)->setIsMissing(true);
    int searches = 0;
    SidebarView sidebar(*f.state);
    QObject::connect(&sidebar, &SidebarView::missingFilesSearchFolderRequested, &sidebar, [&] { ++searches; });
    sidebar.resize(220, 500);
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar, TestSupport::eventWaitMilliseconds));
    QTreeWidgetItem* row = sidebar.itemFor(SidebarSelection::missingFiles());
    ASSERT_TRUE(row);
    const QPoint at = sidebar.visualItemRect(row).center();
    // The menu runs its own loop: its item is chosen from inside it.
    QStringList titles;
    // Queued before the event is sent, since sendEvent doesn't return while the menu is open; the
    // menu's own loop runs this callback. It then waits up to 3 seconds for the popup to become
    // active.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 3000));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        for (QAction* action : menu->actions())
            titles.append(action->text());
        // The titles are collected first, while the menu is known to be open. Triggering an action
        // from code doesn't close the menu, so close() is what ends its loop and lets sendEvent
        // return.
        menu->actions().value(0)->trigger();
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, sidebar.viewport()->mapToGlobal(at));
    QApplication::sendEvent(sidebar.viewport(), &event);
    // The menu has closed by now, so the callback has run and both results can be read without
    // waiting.
    EXPECT_EQ(titles, QStringList{"Relocaliser les fichiers introuvables…"});
    EXPECT_EQ(searches, 1);
}
