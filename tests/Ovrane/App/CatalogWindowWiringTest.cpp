// The commands wired into the real catalogue window: published through the router, a toolbar
// over the window's inspector, the grid's context menu, drags and drops on the sidebar's rows.
#include "../CatalogWindow/CatalogWindowFixture.h"

#include "App/CatalogCommandsWiring.h"
#include "CatalogWindow/CatalogSceneStorage.h"
#include "CatalogWindow/CatalogWindowContent.h"
#include "CatalogWindow/CatalogWindowEnvironment.h"
#include "CatalogWindow/SidebarView.h"
#include "Commands/CatalogMenuCommands.h"
#include "Commands/CatalogToolbar.h"
#include "Commands/CatalogWindowRequests.h"
#include "Commands/CommandTargets.h"
#include "CatalogWindow/DraggedObjectIDs.h"
#include "Shared/CommandRouter.h"
#include "TestSupport.h"

#include <QDropEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Adds a main window to WindowStateFixture's store and builds real catalogue windows over it. As a
// member of the derived struct, `window` is destroyed, with the content parented to it, before the
// inherited store, index and undo manager that the content points into.
struct WiredWindowFixture : WindowStateFixture {
    QMainWindow window;
    CatalogWindowContent* content = nullptr;
    CatalogWindowRequests* requests = nullptr; // of the last window opened; it answers none

    WiredWindowFixture()
    {
        CatalogSceneStorage::resetClaims();
        // Written into the same defaults that openIn() hands to the environment, so it has to be
        // there before the first window is built.
        defaults.setValue(CatalogWindowEnvironment::hasSeenWelcomeKey, true);
    }

    // A catalogue window on the fixture's store, wired to the commands.
    CatalogWindowContent* openIn(QMainWindow& main)
    {
        CatalogWindowEnvironment made;
        made.modelContext = &context();
        made.insights = insights.get();
        // The window borrows these by address and owns none of them; the second service is left
        // null.
        made.services = {&searchIndex, nullptr, &deviceFiles, &undoManager, &defaults};
        made.defaults = &defaults;
        made.isQuitting = [] { return false; };
        main.resize(1200, 760);
        auto* opened = new CatalogWindowContent(std::move(made), &main);
        requests = new CatalogWindowRequests({}, opened);
        // Connected before the window is shown and prepared: a build announced earlier would leave
        // it without commands. `asked` copies the pointer held now, because a second openIn()
        // changes `requests`, and this window's commands must keep sending to its own.
        QObject::connect(opened, &CatalogWindowContent::catalogueBuilt, opened,
                         [opened, asked = requests] { CatalogCommandsWiring::attachToCatalogWindow(*opened, *asked); });
        main.setCentralWidget(opened);
        main.show();
        // EXPECT rather than ASSERT, since an ASSERT returns without a value and this method has
        // to return the content.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&main, TestSupport::eventWaitMilliseconds));
        opened->prepareWindow();
        return opened;
    }
    void open() { content = openIn(window); }
};

} // namespace

TEST(CatalogWindowWiring, TheWindowPublishesItsCommandsAndShowsItsToolbar)
{
    WiredWindowFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    f.add(QStringLiteral("B"));
    f.addLibrary(QStringLiteral("Atelier"), {a});
    f.saveAndReload();
    f.open();

    // The cast gives null when nothing, or another type, is published under the key, so the ASSERT
    // comes before the first use.
    auto* source = qobject_cast<CatalogCommandsSource*>(
        CommandRouter::value(&f.window, CommandRouter::catalogWindowCommandsKey));
    ASSERT_TRUE(source);
    // Both objects count, although only A belongs to the library.
    EXPECT_EQ(source->commands().visibleObjectCount, 2);
    auto* toolbar = f.window.findChild<CatalogToolbar*>();
    ASSERT_TRUE(toolbar);
    // The starting state is read rather than assumed. If the inspector is shown, the click hides
    // it and the tooltip then offers "Afficher l'inspecteur"; if it is hidden, both go the other
    // way.
    const bool shown = f.content->isInspectorPresented();
    EXPECT_EQ(source->commands().isInspectorPresented, shown);
    toolbar->inspectorButton()->click();
    EXPECT_EQ(f.content->isInspectorPresented(), !shown);
    // The content changes within the click, but the tooltip is read only after a turn of the event
    // loop.
    QTest::qWait(1);
    EXPECT_EQ(toolbar->inspectorButton()->toolTip(),
              shown ? QStringLiteral("Afficher l'inspecteur") : QStringLiteral("Masquer l'inspecteur"));
    // Shown or hidden by the window itself (as when its scene is restored): the commands read
    // it back, and the toggle goes from there.
    f.content->setInspectorPresented(shown);
    EXPECT_EQ(source->commands().isInspectorPresented, shown);
    // With `shown` true the states run true, false by the click, true by the window, false by this
    // click. A button that counted its own clicks would ask for true here.
    toolbar->inspectorButton()->click();
    EXPECT_EQ(f.content->isInspectorPresented(), !shown);

    // A picture is written only when OVRANE_GRAB_DIR is set; the test's outcome doesn't depend on
    // it.
    const QString folder = qEnvironmentVariable("OVRANE_GRAB_DIR");
    if (!folder.isEmpty())
        f.window.grab().save(folder + QStringLiteral("/commands-catalogue-window.png"));
}

TEST(CatalogWindowWiring, ContextMenuDragAndDropOnALibraryRow)
{
    WiredWindowFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    Object3D* b = f.add(QStringLiteral("B"));
    Library* atelier = f.addLibrary(QStringLiteral("Atelier"), {});
    f.saveAndReload();
    f.open();

    // The grid's context menu for an object.
    QMenu menu;
    // Emitting the grid's signal stands in for a right click. The slots have to fill the menu
    // before the emit returns, as the next line already reads it.
    emit f.content->grid()->objectContextMenuRequested(&menu, b);
    // first() and last() below need a list that isn't empty.
    ASSERT_FALSE(menu.actions().isEmpty());
    EXPECT_EQ(menu.actions().first()->text(), QStringLiteral("Ouvrir dans une fenêtre indépendante"));
    EXPECT_TRUE(menu.actions().first()->isEnabled());
    EXPECT_EQ(menu.actions().last()->text(), QStringLiteral("Retirer du catalogue…"));
    // Its requests are the window's own, as the menu bar's.
    QList<Object3D*> asked;
    QObject::connect(f.requests, &CatalogWindowRequests::slicerRequested, &menu,
                     [&asked](const QList<Object3D*>& objects) { asked = objects; });
    // The item is found by its text, not its position. Were it absent, nothing would be triggered,
    // `asked` would stay empty and the comparison with B would fail.
    for (QAction* item : menu.actions())
        if (item->text() == QStringLiteral("Envoyer vers le trancheur…"))
            item->trigger();
    EXPECT_EQ(asked, QList<Object3D*>{b});

    // A drag of A and B dropped on the library's row of the sidebar.
    std::unique_ptr<QMimeData> data = DraggedObjectIDs::of({a, b}).toMimeData();
    ASSERT_TRUE(data);
    // Exactly one format, so the drag offers no plain text or addresses to other programs.
    EXPECT_EQ(data->formats(), QStringList{QString::fromLatin1(DraggedObjectIDs::mimeType)});
    auto* sidebar = f.content->sidebar();
    QTreeWidgetItem* row = nullptr;
    // Libraries are children of the sidebar's top-level sections, hence two levels; `!row` ends
    // the search after the section where the name was found.
    for (int section = 0; section < sidebar->topLevelItemCount() && !row; ++section)
        for (int child = 0; child < sidebar->topLevelItem(section)->childCount(); ++child)
            if (sidebar->topLevelItem(section)->child(child)->text(0) == QStringLiteral("Atelier"))
                row = sidebar->topLevelItem(section)->child(child);
    ASSERT_TRUE(row);
    // visualItemRect() answers in the viewport's coordinates, which is why the events go to the
    // viewport and not to the tree itself.
    const QPoint at = sidebar->visualItemRect(row).center();
    // The events are made by hand, in the order Qt would send them, so no real drag runs. They
    // only point at the payload, and `data` must outlive both.
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(sidebar->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(sidebar->viewport(), &drop);
    // The library was created empty, so both names can only come from the drop.
    EXPECT_EQ(f.names(atelier->objects()), (QStringList{"A", "B"}));

    // Another program's text is refused at the entry.
    QMimeData text;
    text.setText(QStringLiteral(R"({"ids":[]})"));
    // Same row and same point as the accepted drag, so the payload's format is the only
    // difference.
    QDragEnterEvent refused(at, Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(sidebar->viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

namespace {

// Shows a window and makes it the active one; without a window manager a busy display server
// can drop an activation request, so it is asked again.
bool activate(QMainWindow& window)
{
    // Each try waits up to 3 seconds, so a window that never becomes active costs about 9 seconds
    // before false is returned.
    for (int attempt = 0; attempt < 3; ++attempt) {
        window.raise();
        window.activateWindow();
        if (QTest::qWaitForWindowActive(&window, 3000))
            return true;
    }
    return false;
}

} // namespace

TEST(CatalogWindowWiring, TheSidebarShortcutHidesAndShowsTheActiveWindowsSidebar)
{
    WiredWindowFixture f;
    f.add(QStringLiteral("A"));
    f.saveAndReload();
    CommandRouter router;
    CatalogMenuCommands menus(router);
    QMainWindow otherWindow;
    CatalogWindowContent* first = f.openIn(f.window);
    // Both windows stand on one store and one set of defaults; from here `f.requests` is the
    // second window's.
    CatalogWindowContent* other = f.openIn(otherWindow);
    for (QMainWindow* window : {&f.window, &otherWindow}) {
        auto* bar = new QMenuBar(window);
        bar->addMenu(QStringLiteral("Fichier"));
        bar->addMenu(QStringLiteral("Édition"));
        menus.contribute(bar);
        window->setMenuBar(bar);
    }
    otherWindow.move(40, 40);
    QSplitter* splitter = first->splitter();
    QList<int> sizes = splitter->sizes();
    // Must come before sizes[0] is replaced, as it uses the old width. From 200 and 1000, the
    // second pane gives up 60 and the total stays 1200; with another total the splitter would
    // share out the difference and miss 260.
    sizes[1] -= 260 - sizes[0];
    sizes[0] = 260;
    splitter->setSizes(sizes);
    const int otherWidth = other->splitter()->sizes()[0];

    ASSERT_TRUE(activate(f.window));
    QTest::qWait(1);
    QAction* item = menus.action(CatalogMenuItem::toggleSidebar);
    EXPECT_EQ(item->text(), QStringLiteral("Masquer la barre latérale"));
    // A shortcut with Qt's default context fires only in the active window, so activate() has to
    // succeed before any press.
    const auto press = [](CatalogWindowContent* content) {
        QTest::keyClick(content->grid(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    };
    first->grid()->setFocus();
    press(first);
    EXPECT_FALSE(first->isSidebarPresented());
    EXPECT_FALSE(first->sidebar()->isVisible());
    EXPECT_TRUE(other->sidebar()->isVisible());
    // Read through a new storage object, so the choice must have been stored under this window's
    // scene identifier and not just kept by the window.
    EXPECT_FALSE(CatalogSceneStorage(f.defaults, first->scene().identifier()).sidebarVisible());
    QTest::qWait(1);
    EXPECT_EQ(item->text(), QStringLiteral("Afficher la barre latérale"));

    press(first);
    EXPECT_TRUE(first->sidebar()->isVisible());
    EXPECT_TRUE(CatalogSceneStorage(f.defaults, first->scene().identifier()).sidebarVisible());
    // One handle's width of tolerance: with a handle of 5, anything from 255 to 265 passes.
    EXPECT_NEAR(splitter->sizes()[0], 260, splitter->handleWidth());

    // In the other window, once active, the shortcut acts on its own sidebar.
    ASSERT_TRUE(activate(otherWindow));
    other->grid()->setFocus();
    QTest::qWait(1);
    press(other);
    EXPECT_FALSE(other->sidebar()->isVisible());
    EXPECT_TRUE(first->sidebar()->isVisible());
    press(other);
    EXPECT_TRUE(other->sidebar()->isVisible());
    // Compared with the width noted before any shortcut, since only the first window was set to
    // 260.
    EXPECT_NEAR(other->splitter()->sizes()[0], otherWidth, other->splitter()->handleWidth());
}
