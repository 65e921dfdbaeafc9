// The commands wired into the real catalogue window: published through the router, a toolbar
// over the window's inspector, the grid's context menu, drags and drops on the sidebar's rows.
#include "../CatalogWindow/CatalogWindowFixture.h"

#include "App/CommandRouter.h"
#include "CatalogWindow/CatalogSceneStorage.h"
#include "CatalogWindow/CatalogWindowContent.h"
#include "CatalogWindow/CatalogWindowEnvironment.h"
#include "CatalogWindow/SidebarView.h"
#include "Commands/CatalogCommandsWiring.h"
#include "Commands/CatalogToolbar.h"
#include "Commands/CommandTargets.h"
#include "Commands/DraggedObjectIDs.h"

#include <QDropEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// A real window whose hooks are filled by the command wiring. Adding objects to a library is
// replaced by a recorder, so a drop can be checked as text without changing the library.
struct WiredWindowFixture : WindowStateFixture {
    // One entry per call, such as "A,B to Atelier": the object names in the order received, then
    // the library.
    QStringList edited;
    QMainWindow window;
    CatalogWindowContent* content = nullptr;
    // Filled by the constructor and moved away by open(), so open() can be called once per
    // fixture.
    CatalogWindowEnvironment made;

    WiredWindowFixture()
    {
        CatalogSceneStorage::resetClaims();
        defaults.setValue(CatalogWindowEnvironment::hasSeenWelcomeKey, true);
        CatalogCommandsWiring::CatalogueEdits edits;
        edits.addObjects = [this](LibraryViewModel&, const QList<Object3D*>& objects, Library* library) {
            edited << QStringLiteral("%1 to %2").arg(names(objects).join(QLatin1Char(',')), library->name());
        };
        // The edits are set through a static call and capture this fixture, which is why the
        // destructor must replace them.
        CatalogCommandsWiring::setCatalogueEdits(edits);
        made.modelContext = &context();
        made.insights = insights.get();
        made.services = {&searchIndex, nullptr, &deviceFiles, &undoManager, &defaults};
        made.defaults = &defaults;
        made.isQuitting = [] { return false; };
        CatalogCommandsWiring::plugInto(made.hooks);
    }
    // Puts empty edits back, or a later test could call a recorder whose fixture is gone.
    ~WiredWindowFixture() { CatalogCommandsWiring::setCatalogueEdits({}); }

    void open()
    {
        window.resize(1200, 760);
        content = new CatalogWindowContent(std::move(made), &window);
        window.setCentralWidget(content);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        content->prepareWindow();
    }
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

    // The window publishes a source object under a key; the test reaches the commands through the
    // router as any other reader would.
    auto* source = qobject_cast<CatalogCommandsSource*>(
        CommandRouter::value(&f.window, CommandRouter::catalogWindowCommandsKey));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->commands().visibleObjectCount, 2);
    auto* toolbar = f.window.findChild<CatalogToolbar*>();
    ASSERT_TRUE(toolbar);
    // The starting state is read and not assumed, so the checks below hold whichever way the click
    // turns the inspector.
    const bool shown = f.content->isInspectorPresented();
    EXPECT_EQ(source->commands().isInspectorPresented, shown);
    toolbar->inspectorButton()->click();
    EXPECT_EQ(f.content->isInspectorPresented(), !shown);
    // The content has already changed, but the toolbar's tooltip is checked after a turn of the
    // event loop.
    QTest::qWait(1);
    // The tooltip names what the next click does: if the inspector was shown, the click hid it and
    // the text now offers to show it.
    EXPECT_EQ(toolbar->inspectorButton()->toolTip(),
              shown ? QStringLiteral("Afficher l'inspecteur") : QStringLiteral("Masquer l'inspecteur"));

    // A picture of the window is saved only when this variable names a folder; the test's result
    // does not depend on it.
    const QString folder = qEnvironmentVariable("OVRANE_GRAB_DIR");
    if (!folder.isEmpty())
        f.window.grab().save(folder + QStringLiteral("/commands-catalogue-window.png"));
}

TEST(CatalogWindowWiring, ContextMenuDragAndDropOnALibraryRow)
{
    WiredWindowFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    Object3D* b = f.add(QStringLiteral("B"));
    f.addLibrary(QStringLiteral("Atelier"), {});
    f.saveAndReload();
    f.open();
    LibraryViewModel& state = *f.content->viewModel();

    // The grid's context menu for an object.
    QMenu menu;
    // A second set of hooks, since the fixture's own went into the window with its environment;
    // calling them directly needs no real right click or drag.
    CatalogWindowHooks plugged;
    CatalogCommandsWiring::plugInto(plugged);
    plugged.objectContextMenu(menu, *b, state);
    // Must stop here on an empty menu, because last() on an empty list is not allowed.
    ASSERT_FALSE(menu.actions().isEmpty());
    EXPECT_EQ(menu.actions().last()->text(), QStringLiteral("Retirer du catalogue…"));

    // A drag of A and B dropped on the library's row of the sidebar.
    std::unique_ptr<QMimeData> data(plugged.dragPayload({a, b}));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->formats(), QStringList{QString::fromLatin1(DraggedObjectIDs::mimeType)});
    auto* sidebar = f.content->sidebar();
    QTreeWidgetItem* row = nullptr;
    // The outer loop ends at the first section that holds the row; a library row is a child of a
    // section, not a top level item.
    for (int section = 0; section < sidebar->topLevelItemCount() && !row; ++section)
        for (int child = 0; child < sidebar->topLevelItem(section)->childCount(); ++child)
            if (sidebar->topLevelItem(section)->child(child)->text(0) == QStringLiteral("Atelier"))
                row = sidebar->topLevelItem(section)->child(child);
    ASSERT_TRUE(row);
    // visualItemRect() gives viewport coordinates, so the events go to the viewport and not to the
    // tree itself.
    const QPoint at = sidebar->visualItemRect(row).center();
    // A drop is preceded by an enter event, as in a real drag, and the test goes no further if the
    // enter is refused.
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(sidebar->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(sidebar->viewport(), &drop);
    EXPECT_EQ(f.edited, QStringList{"A,B to Atelier"});

    // Another program's text is refused at the entry.
    QMimeData text;
    // The text looks like structured data with identifiers, but it is offered as plain text and
    // lacks the drag's own format. The position and action are those of the accepted drag, so the
    // data alone makes the difference.
    text.setText(QStringLiteral(R"({"ids":[]})"));
    QDragEnterEvent refused(at, Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(sidebar->viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}
