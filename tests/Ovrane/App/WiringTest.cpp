/*
 * Opens one real main window with the catalogue wiring in place, then checks the menus, an import
 * triggered from the menu, an object opened in its own window and an edit made through the
 * window's commands. The content factory must be set before openMainWindow, because the commands
 * are attached while the factory builds the window's content. The fixture supplies the catalogue
 * state and records the requests, so no real import runs. The last steps pop menus up only to take
 * pictures of them.
 */
#include "../Commands/CommandsFixture.h"

#include "App/AppController.h"
#include "App/CatalogCommandsWiring.h"
#include "App/LaunchEnvironment.h"
#include "App/ObjectViewerTabs.h"
#include "App/WindowManager.h"
#include "Commands/CatalogMenuCommands.h"
#include "Commands/CatalogToolbar.h"
#include "Commands/CommandTargets.h"
#include "TestSupport.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

namespace {

// Saves a picture when OVRANE_GRAB_DIR names a folder (to look at it by eye).
void grab(QWidget* widget, const char* name)
{
    // An unset variable reads as an empty string, so an ordinary run writes nothing. The folder
    // has to exist already: save() does not create it, and its result is ignored.
    const QString folder = qEnvironmentVariable("OVRANE_GRAB_DIR");
    if (!folder.isEmpty())
        widget->grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

QStringList titles(const QList<QAction*>& actions)
{
    // Separators become a dash, so an expected list pins down the grouping of the entries as well
    // as their order.
    QStringList list;
    for (QAction* action : actions)
        list << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return list;
}

} // namespace

TEST(Wiring, TheShellsWindowsGetTheCatalogueMenusAndTheWindowItsCommands)
{
    CommandsFixture f;
    // Declared before the environment and the controller, so the folder is removed only after both
    // are destroyed.
    QTemporaryDir data;
    LaunchEnvironment environment{{{QStringLiteral("ovrane"), QStringLiteral("-ui-testing")}, QProcessEnvironment(),
                                   data.path(), data.path()}};
    AppController controller{environment};
    CatalogCommandsWiring::installApplication(controller);
    // Lives outside the factory, which fills it by reference; the checks below read it once the
    // window is open.
    CatalogCommandsWiring::WindowCommands attached;
    controller.windows().setMainContentFactory([&](QMainWindow* window) {
        attached = CatalogCommandsWiring::attachToWindow(*window, *f.state, f.requests);
        return new QLabel(QStringLiteral("Catalogue"));
    });
    QMainWindow* window = controller.windows().openMainWindow();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, TestSupport::eventWaitMilliseconds));
    // One more turn of the event loop, for work queued by the activation.
    QTest::qWait(1);

    QMenuBar* bar = window->menuBar();
    EXPECT_EQ(titles(bar->actions()),
              (QStringList{"Fichier", "Édition", "Présentation", "Objet", "Fenêtre", "Aide"}));
    const QStringList file = titles(bar->actions().first()->menu()->actions());
    // Only the first ten entries are compared; the menu may go on after them.
    EXPECT_EQ(file.mid(0, 10), (QStringList{"Nouvelle fenêtre", "—", "Importer un dossier…", "Importer des fichiers…",
                                            "Arrêter l'import", "—", "Nouvelle bibliothèque…", "—",
                                            "Exporter des bibliothèques…", "Importer une bibliothèque…"}));
    EXPECT_EQ(titles(bar->actions().at(1)->menu()->actions()).last(), QStringLiteral("Retirer du catalogue…"));

    CatalogMenuCommands* menus = CatalogCommandsWiring::menus();
    ASSERT_TRUE(menus);
    EXPECT_TRUE(menus->action(CatalogMenuItem::importFiles)->isEnabled());
    // Triggering a disabled QAction emits nothing, hence the check on isEnabled just before.
    menus->action(CatalogMenuItem::importFiles)->trigger();
    EXPECT_EQ(f.calls, QStringList{"files"});
    ASSERT_TRUE(attached.toolbar);
    EXPECT_EQ(attached.toolbar->parentWidget(), window);
    // An object asked in a window of its own opens in a viewer window of its own, which does not
    // join the viewer already open as a tab.
    ObjectViewerTabs tabs(controller.windows());
    QMainWindow* earlier = controller.windows().openObjectViewer(f.objects[1]->persistentModelID().toText());
    f.select({2});
    // Read after the selection is made; the same commands serve for addSelection further down.
    const CatalogWindowCommands selected = attached.source->commands();
    ASSERT_TRUE(selected.canOpenSelectionInWindow);
    selected.openSelectionInWindow();
    QMainWindow* viewer = controller.windows().objectViewer(f.objects[2]->persistentModelID().toText());
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->isWindow());
    EXPECT_TRUE(earlier->isWindow());
    EXPECT_EQ(tabs.host(), nullptr);
    viewer->close();
    earlier->close();

    // The surface's edits are the state's own.
    ASSERT_TRUE(selected.addSelection);
    selected.addSelection(f.box);
    EXPECT_EQ(f.members(f.box), (QStringList{"A", "C"}));

    grab(window, "commands-window");
    QMenu* view = bar->actions().at(2)->menu();
    // popup() returns at once, where exec() would block the test; the short wait leaves the menu
    // time to paint.
    view->popup(window->mapToGlobal(QPoint(0, 0)));
    QTest::qWait(20);
    grab(view, "commands-view-menu");
    view->close();
    QMenu* object = bar->actions().at(3)->menu();
    object->popup(window->mapToGlobal(QPoint(0, 0)));
    QTest::qWait(20);
    grab(object, "commands-object-menu");
    object->close();
    window->close();
}
