#include "CommandsFixture.h"

#include "Commands/CatalogMenuCommands.h"
#include "Commands/CommandTargets.h"
#include "Preview/PreviewCameraCommands.h"
#include "Shared/CommandRouter.h"
#include "Viewer/ObjectViewerWindow.h"
#include "TestSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

namespace {

// A preview's published commands, recording what the menus ask of them.
struct RecordingPreview {
    SceneDisplayOptions displayOptions;
    bool isClipping = false;
    bool isMeasuring = false;
    QStringList calls;
    PreviewCameraCommands commands{{
        .zoomIn = [this] { calls << QStringLiteral("zoomIn"); },
        .zoomOut = [this] { calls << QStringLiteral("zoomOut"); },
        .resetCamera = [this] { calls << QStringLiteral("reset"); },
        .rotate = [this](CameraOrbitDirection direction) { calls << QStringLiteral("rotate %1").arg(int(direction)); },
        .displayOptions = [this] { return displayOptions; },
        .setDisplayOptions =
            [this](const SceneDisplayOptions& options) {
                displayOptions = options;
                calls << QStringLiteral("options");
            },
        .isClipping = [this] { return isClipping; },
        .setClipping = [this](bool on) { isClipping = on; },
        .isMeasuring = [this] { return isMeasuring; },
        .setMeasuring = [this](bool on) { isMeasuring = on; },
    }};
};

// A main window as the shell makes it (its "Fichier" and "Édition" menus), publishing the
// commands of its own catalogue state.
struct TestWindow {
    CommandsFixture f;
    QMainWindow window;
    QLineEdit* search = nullptr;
    CatalogCommandsSource* source = nullptr;

    TestWindow(CatalogMenuCommands& menus, const QPoint& position, bool publishNow = true)
    {
        auto* bar = new QMenuBar(&window);
        bar->addMenu(QStringLiteral("Fichier"))->addAction(QStringLiteral("Nouvelle fenêtre"));
        bar->addMenu(QStringLiteral("Édition"));
        menus.contribute(bar);
        window.setMenuBar(bar);
        auto* content = new QWidget(&window);
        auto* layout = new QVBoxLayout(content);
        search = new QLineEdit(content);
        layout->addWidget(search);
        auto* grid = new QWidget(content);
        grid->setFocusPolicy(Qt::StrongFocus);
        grid->setObjectName(QStringLiteral("grid"));
        layout->addWidget(grid);
        window.setCentralWidget(content);
        if (publishNow)
            publishCommands();
        window.move(position);
        window.resize(400, 300);
    }
    // As a catalogue window does once its state is built.
    void publishCommands()
    {
        source = new CatalogCommandsSource([this] { return f.commands(); }, &window);
        source->watch(*f.state);
        CommandRouter::publish(&window, CommandRouter::catalogWindowCommandsKey, source);
    }
    bool activate()
    {
        window.show();
        // Without a window manager, a busy display server can drop an activation request:
        // ask again before giving up.
        for (int attempt = 0; attempt < 3; ++attempt) {
            window.raise();
            window.activateWindow();
            if (QTest::qWaitForWindowActive(&window, 3000)) {
                window.findChild<QWidget*>(QStringLiteral("grid"))->setFocus();
                return true;
            }
        }
        return false;
    }
};

struct MenuBarFixture {
    CommandRouter router;
    CatalogMenuCommands menus{router};
    TestWindow first{menus, {0, 0}};
    TestWindow second{menus, {420, 0}};
    QAction* action(CatalogMenuItem item) const { return menus.action(item); }
    // Lets the coalesced refreshes run.
    static void settle() { QTest::qWait(1); }
};

} // namespace

TEST(MenuBar, SharedActionsFollowTheActiveWindow)
{
    MenuBarFixture m;
    m.second.f.state->snapshot().setDisplayMode(CatalogDisplayMode::list);
    m.second.f.select({2});
    ASSERT_TRUE(m.first.activate());
    MenuBarFixture::settle();
    EXPECT_EQ(m.router.activeWindow(), &m.first.window);
    EXPECT_TRUE(m.action(CatalogMenuItem::showGrid)->isChecked());
    EXPECT_FALSE(m.action(CatalogMenuItem::removeFromCatalog)->isEnabled());
    EXPECT_EQ(m.action(CatalogMenuItem::removeFromCatalog)->text(), QStringLiteral("Retirer du catalogue…"));

    ASSERT_TRUE(m.second.activate());
    MenuBarFixture::settle();
    EXPECT_TRUE(m.action(CatalogMenuItem::showList)->isChecked());
    EXPECT_FALSE(m.action(CatalogMenuItem::showGrid)->isChecked());
    EXPECT_TRUE(m.action(CatalogMenuItem::removeFromCatalog)->isEnabled());
    EXPECT_EQ(m.action(CatalogMenuItem::removeFromCatalog)->text(), QStringLiteral("Retirer « C » du catalogue…"));
    EXPECT_TRUE(m.action(CatalogMenuItem::openInWindow)->isEnabled());

    // A change in the active window reaches the actions; a command runs in that window only.
    m.second.f.state->snapshot().setDisplayMode(CatalogDisplayMode::grid);
    MenuBarFixture::settle();
    EXPECT_TRUE(m.action(CatalogMenuItem::showGrid)->isChecked());
    m.action(CatalogMenuItem::showList)->trigger();
    EXPECT_EQ(m.second.f.state->snapshot().displayMode(), CatalogDisplayMode::list);
    EXPECT_EQ(m.first.f.state->snapshot().displayMode(), CatalogDisplayMode::grid);

    // A window that publishes nothing disables everything.
    QMainWindow settings;
    settings.show();
    settings.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings, TestSupport::eventWaitMilliseconds));
    MenuBarFixture::settle();
    EXPECT_FALSE(m.action(CatalogMenuItem::importFiles)->isEnabled());
    EXPECT_FALSE(m.action(CatalogMenuItem::showList)->isChecked());
}

TEST(MenuBar, EveryShortcutReachesItsCommand)
{
    MenuBarFixture m;
    TestWindow& w = m.first;
    RecordingPreview preview;
    CommandRouter::publish(&w.window, CommandRouter::previewCameraCommandsKey, &preview.commands);
    w.f.select({2});
    ASSERT_TRUE(w.activate());
    MenuBarFixture::settle();
    QWidget* grid = w.window.findChild<QWidget*>(QStringLiteral("grid"));

    struct Case {
        QKeyCombination keys;
        const char* call; // recorded by the window's requests or by the preview
    };
    const Case cases[] = {
        {Qt::CTRL | Qt::SHIFT | Qt::Key_O, "folder"},
        {Qt::CTRL | Qt::Key_O, "files"},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_N, "new library "},
        {Qt::CTRL | Qt::Key_Down, "open C"},
        {Qt::CTRL | Qt::Key_Plus, "zoomIn"},
        {Qt::CTRL | Qt::Key_Equal, "zoomIn"},
        {Qt::CTRL | Qt::Key_Minus, "zoomOut"},
        {Qt::CTRL | Qt::Key_0, "reset"},
        {Qt::CTRL | Qt::ALT | Qt::Key_Left, "rotate 0"},
        {Qt::CTRL | Qt::ALT | Qt::Key_Right, "rotate 1"},
        {Qt::CTRL | Qt::ALT | Qt::Key_Up, "rotate 2"},
        {Qt::CTRL | Qt::ALT | Qt::Key_Down, "rotate 3"},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Left, "rotate 0"},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Right, "rotate 1"},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Up, "rotate 2"},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Down, "rotate 3"},
    };
    for (const Case& test : cases) {
        w.f.calls.clear();
        preview.calls.clear();
        QTest::keyClick(grid, test.keys.key(), test.keys.keyboardModifiers());
        const QStringList calls = w.f.calls + preview.calls;
        EXPECT_EQ(calls, QStringList{QString::fromLatin1(test.call)}) << test.call;
    }

    // A display option changes that option alone.
    m.action(CatalogMenuItem::boundingBox)->trigger();
    SceneDisplayOptions expected;
    expected.showBoundingBox = false;
    EXPECT_EQ(preview.displayOptions, expected);
    MenuBarFixture::settle();
    EXPECT_FALSE(m.action(CatalogMenuItem::boundingBox)->isChecked());

    QTest::keyClick(grid, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(w.f.state->snapshot().displayMode(), CatalogDisplayMode::list);
    QTest::keyClick(grid, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(w.f.state->snapshot().displayMode(), CatalogDisplayMode::grid);
    QTest::keyClick(grid, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(w.f.inspectorShown());
    QTest::keyClick(grid, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(w.f.names(w.f.state->status().objectsPendingRemoval()), QStringList{"C"});
    // "Arrêter l'import" waits for an import.
    EXPECT_FALSE(m.action(CatalogMenuItem::stopImport)->isEnabled());
}

TEST(MenuBar, TextFieldKeepsCtrlBackspaceAndCtrlDown)
{
    MenuBarFixture m;
    TestWindow& w = m.first;
    w.f.select({2});
    ASSERT_TRUE(w.activate());
    w.search->setFocus();
    MenuBarFixture::settle();
    w.search->setText(QStringLiteral("ab cd ef"));
    w.search->setCursorPosition(6);
    QTest::keyClick(w.search, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(w.search->text(), QStringLiteral("ef")); // the whole line before the cursor, not a word
    EXPECT_TRUE(w.f.state->status().objectsPendingRemoval().isEmpty());

    w.search->setCursorPosition(0);
    QTest::keyClick(w.search, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(w.search->cursorPosition(), 2);
    EXPECT_TRUE(w.f.calls.isEmpty());

    // Chosen from the menu while the field is being edited, the items edit it too.
    w.search->setCursorPosition(1);
    m.action(CatalogMenuItem::removeFromCatalog)->trigger();
    EXPECT_EQ(w.search->text(), QStringLiteral("f"));
    EXPECT_TRUE(w.f.state->status().objectsPendingRemoval().isEmpty());

    // With the removal item disabled (nothing selected) the key edits the line all the same.
    w.f.select({});
    MenuBarFixture::settle();
    ASSERT_FALSE(m.action(CatalogMenuItem::removeFromCatalog)->isEnabled());
    w.search->setText(QStringLiteral("ab cd ef"));
    w.search->setCursorPosition(6);
    QTest::keyClick(w.search, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(w.search->text(), QStringLiteral("ef"));
}

TEST(MenuBar, SubmenusAreRefilledWhenTheyOpen)
{
    MenuBarFixture m;
    TestWindow& w = m.first;
    ASSERT_TRUE(w.activate());
    QMenu* objectMenu = nullptr;
    for (QAction* top : w.window.menuBar()->actions())
        if (top->text() == QStringLiteral("Objet"))
            objectMenu = top->menu();
    ASSERT_TRUE(objectMenu);
    QMenu* addTo = nullptr;
    for (QAction* item : objectMenu->actions())
        if (item->menu() && item->text() == QStringLiteral("Ajouter à la bibliothèque"))
            addTo = item->menu();
    ASSERT_TRUE(addTo);
    MenuBarFixture::settle();
    EXPECT_FALSE(addTo->menuAction()->isEnabled());

    w.f.select({0, 1});
    MenuBarFixture::settle();
    EXPECT_TRUE(addTo->menuAction()->isEnabled());
    emit addTo->aboutToShow();
    QStringList titles;
    for (QAction* row : addTo->actions())
        titles << (row->isSeparator() ? QStringLiteral("—") : row->text());
    EXPECT_EQ(titles, (QStringList{"Boîte", "Étagère", "—", "Nouvelle bibliothèque…"}));
    addTo->actions().first()->trigger();
    EXPECT_EQ(w.f.members(w.f.box), (QStringList{"A", "B"}));
}

// A window is active before it publishes anything (its state is still being built, its preview
// has no object yet): what it publishes later reaches the actions at once, without a menu being
// opened, and so does what it withdraws. A viewer grouped as a tab publishes on its own main
// window inside the host, and the focus inside it leads there.
TEST(MenuBar, ActionsFollowWhatTheActiveWindowPublishesAfterwards)
{
    CommandRouter router;
    CatalogMenuCommands menus{router};
    TestWindow w{menus, {0, 0}, false};
    ASSERT_TRUE(w.activate());
    MenuBarFixture::settle();
    QAction* importFolder = menus.action(CatalogMenuItem::importFolder);
    QAction* wireframe = menus.action(CatalogMenuItem::wireframe);
    EXPECT_FALSE(importFolder->isEnabled());
    EXPECT_FALSE(wireframe->isEnabled());

    w.publishCommands();
    EXPECT_TRUE(QTest::qWaitFor([&] { return importFolder->isEnabled(); }, 2000));
    EXPECT_TRUE(menus.action(CatalogMenuItem::newLibrary)->isEnabled());
    EXPECT_FALSE(wireframe->isEnabled());

    RecordingPreview preview;
    CommandRouter::publish(&w.window, CommandRouter::previewCameraCommandsKey, &preview.commands);
    EXPECT_TRUE(QTest::qWaitFor([&] { return wireframe->isEnabled(); }, 2000));
    EXPECT_FALSE(wireframe->isChecked());
    // A switch turned elsewhere (the preview's toolbar) moves the checkmark.
    preview.displayOptions.showWireframe = true;
    emit preview.commands.changed();
    EXPECT_TRUE(QTest::qWaitFor([&] { return wireframe->isChecked(); }, 2000));
    CommandRouter::publish(&w.window, CommandRouter::previewCameraCommandsKey, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !wireframe->isEnabled(); }, 2000));

    // A viewer's own main window inside the active window, as a tab of a host.
    auto* tab = new QMainWindow;
    tab->setParent(w.window.centralWidget(), Qt::Widget); // as a tab widget takes it in
    auto* inside = new QLineEdit(tab);
    tab->setCentralWidget(inside);
    bool presented = false;
    PanelVisibility visibility([&] { return presented; }, [&] { presented = !presented; });
    CommandRouter::publish(tab, CommandRouter::inspectorVisibilityKey, &visibility);
    tab->show();
    inside->setFocus();
    QAction* inspector = menus.action(CatalogMenuItem::toggleInspector);
    // The catalogue commands of the window around it come first for the inspector item.
    ASSERT_TRUE(QTest::qWaitFor([&] { return router.focusedValue(CommandRouter::inspectorVisibilityKey) == &visibility; }, 2000));
    EXPECT_EQ(router.focusedValue(CommandRouter::catalogWindowCommandsKey), w.source);
    w.f.requests.setInspectorPresented(false);
    CommandRouter::publish(&w.window, CommandRouter::catalogWindowCommandsKey, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return inspector->isEnabled() && !importFolder->isEnabled(); }, 2000));
    EXPECT_EQ(inspector->text(), QStringLiteral("Afficher l'inspecteur"));
    inspector->trigger();
    EXPECT_TRUE(presented);
    emit visibility.changed();
    EXPECT_TRUE(QTest::qWaitFor([&] { return inspector->text() == QStringLiteral("Masquer l'inspecteur"); }, 2000));
}
