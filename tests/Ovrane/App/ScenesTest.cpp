/*
 * Exercises the program's windows as a user meets them: which ones are unique, where they open and
 * how large, what their menus hold and how their look follows the settings. Most cases build a
 * Fixture, which sets up a controller on a throwaway data directory, then drive its WindowManager
 * or the shared actions and look at the resulting widgets. Size and placement rules are checked as
 * plain arithmetic on static functions, for made-up screens, before viewers are opened for real.
 * Exposure, activation and minimising depend on the window system, so they are given time to take
 * effect.
 */
#include "App/AboutWindow.h"
#include "App/AppActions.h"
#include "Settings/AppAppearance.h"
#include "App/AppController.h"
#include "App/LaunchEnvironment.h"
#include "App/WindowManager.h"
#include "Defaults/UserDefaults.h"
#include "LivretView.h"
#include "Shared/CatalogUndo.h"
#include "Shared/CommandRouter.h"
#include "Shared/NotificationHub.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace {

// Saves a window's picture when OVRANE_GRAB_DIR names a folder (to look at it by eye).
QImage grab(QWidget* window, const char* name)
{
    const QImage image = window->grab().toImage();
    const QString folder = qEnvironmentVariable("OVRANE_GRAB_DIR");
    if (!folder.isEmpty())
        image.save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    return image;
}

// Members are built in this order because each uses the one above: the environment takes the
// directory's path, the controller the environment, and windows the controller. Destruction runs
// the other way, so the directory is removed last.
struct Fixture {
    QTemporaryDir data;
    LaunchEnvironment environment{{{QStringLiteral("ovrane"), QStringLiteral("-ui-testing")}, QProcessEnvironment(), data.path(), data.path()}};
    AppController controller{environment};
    WindowManager& windows = controller.windows();
};

} // namespace

TEST(Scenes, SingleWindowsComeBackInsteadOfMultiplying)
{
    Fixture f;
    QWidget* livret = f.windows.openLivret();
    EXPECT_EQ(livret->size(), WindowManager::livretDefaultSize);
    EXPECT_EQ(livret->minimumSize(), WindowManager::livretMinimumSize);
    EXPECT_EQ(livret->windowTitle(), QStringLiteral("Livret de Ovrane"));
    livret->showMinimized();
    QTest::qWait(50);
    f.controller.actions().livret->trigger();
    EXPECT_EQ(f.windows.livretWindow(), livret);
    EXPECT_FALSE(livret->isMinimized());

    QWidget* about = f.windows.openAbout();
    EXPECT_EQ(about->width(), WindowManager::aboutWidth);
    EXPECT_EQ(f.windows.openAbout(), about);
    const QList<QWidget*> open = f.windows.windowsInOrder();
    // The same pointer coming back does not rule out a second window left open, so the open ones
    // are also counted by their identifier.
    const int aboutWindows = std::count_if(open.begin(), open.end(),
                                           [](QWidget* w) { return WindowManager::sceneIdentifier(w) == QLatin1String("about"); });
    EXPECT_EQ(aboutWindows, 1);

    QMainWindow* viewer = f.windows.openObjectViewer(QStringLiteral("x-ovrane-record://S/Object3D/4"));
    EXPECT_EQ(f.windows.openObjectViewer(QStringLiteral("x-ovrane-record://S/Object3D/4")), viewer);
    EXPECT_NE(f.windows.openObjectViewer(QStringLiteral("x-ovrane-record://S/Object3D/5")), viewer);
    const QRect available = viewer->screen()->availableGeometry();
    // Bounding the default size by the actual one gives the actual size only if neither side
    // exceeds the default; a viewer made smaller to fit the screen passes as well.
    EXPECT_EQ(viewer->size(), WindowManager::objectViewerDefaultSize.boundedTo(viewer->size()));
    EXPECT_TRUE(available.contains(viewer->frameGeometry())) << available.width() << "×" << available.height();
    EXPECT_NE(viewer->menuBar()->actions().size(), 0);

    QWidget* settings = f.windows.openSettings();
    EXPECT_EQ(f.windows.openSettings(), settings);
    for (QWidget* window : f.windows.windowsInOrder())
        window->close();
}

// The first window takes most of the screen, within the default size and the screen itself.
TEST(Scenes, TheFirstMainWindowUsesTheScreen)
{
    struct Case {
        QSize available, expected;
    };
    // The cases agree with nine tenths of each side, raised to at least 1200 × 760, held to at
    // most 1680 × 1050, then cut to the screen. 1920 × 1080 gives 1728 × 972, so the width drops
    // to 1680; 1280 × 800 gives 1152 × 720 and is raised to 1200 × 760; 1100 × 700 cannot hold
    // that minimum and is filled.
    for (const Case& c : {Case{{1280, 800}, {1200, 760}}, Case{{1280, 770}, {1200, 760}}, Case{{1600, 1000}, {1440, 900}},
                          Case{{1920, 1080}, {1680, 972}}, Case{{2560, 1440}, {1680, 1050}}, Case{{1100, 700}, {1100, 700}}})
        EXPECT_EQ(WindowManager::initialMainSize(c.available), c.expected) << c.available.width() << "×" << c.available.height();
}

// A viewer window opens over the window it was opened from, its frame within the screen's free
// area: smaller than its default size on a small screen, moved back from an edge it would cross.
TEST(Scenes, AViewerWindowOpensWithinTheScreen)
{
    const QMargins frame(1, 24, 1, 1);
    struct Case {
        const char* name;
        QRect available;
        std::optional<QPoint> openerCentre;
        QRect expected; // the content's geometry
    };
    // The framed rectangle, 902 × 625 for a 900 × 600 content, is what gets centred and kept
    // inside; the content sits 1 right of its corner and 24 below. Centre (960, 500) puts the
    // frame at (510, 188), thus the content at (511, 212). Near the bottom the frame starts no
    // lower than 1024 - 625 = 399, which gives 423; at the right edge no further than 1280 - 902 =
    // 378, which gives 379. On the screen 600 high, title bar and border leave 575 for the
    // content.
    const Case cases[] = {
        {"centred on the opener", {0, 0, 1920, 1080}, QPoint(960, 500), {511, 212, 900, 600}},
        {"no opener", {0, 0, 1920, 1080}, std::nullopt, {510, 251, 900, 600}},
        {"opener near the bottom", {0, 0, 1280, 1024}, QPoint(640, 1000), {191, 423, 900, 600}},
        {"opener near the right edge", {0, 28, 1280, 800}, QPoint(1270, 400), {379, 112, 900, 600}},
        {"screen lower than the window", {0, 28, 1366, 600}, QPoint(683, 300), {234, 52, 900, 575}},
        {"second screen", {1920, 0, 1280, 1024}, QPoint(1900, 50), {1921, 24, 900, 600}},
    };
    for (const Case& c : cases) {
        const QRect placed = WindowManager::viewerGeometry(c.available, frame, c.openerCentre);
        EXPECT_EQ(placed, c.expected) << c.name;
        // The frame is added back, since content inside the free area could still have its title
        // bar outside.
        EXPECT_TRUE(c.available.contains(placed.marginsAdded(frame))) << c.name;
    }

    // Opened for real, from a window near the bottom of the screen.
    Fixture f;
    QMainWindow opener;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The window starts about 100 above the bottom edge, so a viewer 600 high centred on it would
    // cross that edge.
    opener.setGeometry(available.left(), available.bottom() - 100, 300, 80);
    opener.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&opener));
    opener.activateWindow();
    // No opener is passed to openObjectViewer, so this window has to be the active one before the
    // call.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&opener));
    QMainWindow* viewer = f.windows.openObjectViewer(QStringLiteral("x-ovrane-record://S/Object3D/9"));
    EXPECT_TRUE(available.contains(viewer->frameGeometry()))
        << viewer->frameGeometry().y() << "+" << viewer->frameGeometry().height() << " > " << available.bottom();
    viewer->close();
}

// A viewer that would lie exactly over another window is set beside it, down and to the right,
// as the desktop sets a new window; never out of the free area.
TEST(Scenes, AViewerIsSetBesideAWindowItWouldHide)
{
    const QRect available(0, 24, 1280, 776);
    const QRect placed(190, 124, 900, 600);
    struct Case {
        const char* name;
        QList<QPoint> taken;
        QPoint expected;
    };
    // A place is taken only when the corner matches exactly: (191, 124) does not block (190, 124).
    // Otherwise the window moves 28 right and down until it finds a free corner. In the last case,
    // going on to (274, 208) would put the bottom at 208 + 600 = 808, beyond 24 + 776 = 800, so
    // the window goes to the free area's top left corner instead.
    const Case cases[] = {
        {"a free place", {{0, 24}, {191, 124}}, {190, 124}},
        {"over one window", {{190, 124}}, {218, 152}},
        {"over two cascaded ones", {{190, 124}, {218, 152}}, {246, 180}},
        {"past the free area's edge", {{190, 124}, {218, 152}, {246, 180}, {274, 208}, {302, 236}}, {0, 24}},
    };
    for (const Case& c : cases) {
        const QRect moved = WindowManager::cascaded(placed, c.taken, available, 28);
        EXPECT_EQ(moved.topLeft(), c.expected) << c.name;
        EXPECT_EQ(moved.size(), placed.size()) << c.name;
        EXPECT_TRUE(available.contains(moved)) << c.name;
    }

    // Two viewers opened for real from one window, each in a window of its own.
    Fixture f;
    QMainWindow opener;
    opener.resize(1000, 700);
    opener.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&opener));
    opener.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&opener));
    QMainWindow* first = f.windows.openObjectViewer(QStringLiteral("x-ovrane-record://S/Object3D/1"),
                                                    WindowManager::ViewerTabbing::disallowed);
    // The first viewer may have become active; with the opener active again, both viewers aim for
    // the same spot and have to be set apart.
    opener.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&opener));
    QMainWindow* second = f.windows.openObjectViewer(QStringLiteral("x-ovrane-record://S/Object3D/2"),
                                                     WindowManager::ViewerTabbing::disallowed);
    EXPECT_NE(second->geometry().topLeft(), first->geometry().topLeft());
    first->close();
    second->close();
}

TEST(Scenes, OpenMainWindowRestoresAMinimisedWindowOrOpensOne)
{
    Fixture f;
    f.controller.start();
    ASSERT_EQ(f.windows.mainWindows().size(), 1);
    QMainWindow* main = f.windows.mainWindows().first();
    EXPECT_EQ(main->size(), WindowManager::initialMainSize(QGuiApplication::primaryScreen()->availableGeometry().size()));
    main->showMinimized();
    QTest::qWait(50);
    f.controller.actions().openMainWindow->trigger();
    EXPECT_EQ(f.windows.mainWindows().size(), 1);
    EXPECT_FALSE(main->isMinimized());
    EXPECT_TRUE(main->isVisible());

    // Outside requests: a visible window is left alone; files are queued and announced.
    QSignalSpy imports(&NotificationHub::shared(), &NotificationHub::externalImportRequested);
    QSignalSpy opens(&NotificationHub::shared(), &NotificationHub::openObject);
    f.controller.openURLs({QUrl::fromLocalFile(QStringLiteral("/m/a.stl")), QUrl::fromLocalFile(QStringLiteral("/m/b.3mf"))});
    EXPECT_EQ(f.windows.mainWindows().size(), 1);
    // Two files make one announcement; the addresses themselves wait in the controller's queue,
    // which taking them empties.
    EXPECT_EQ(imports.size(), 1);
    EXPECT_EQ(f.controller.takePendingExternalURLs().size(), 2);
    EXPECT_TRUE(f.controller.pendingExternalURLs().isEmpty());

    main->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.windows.mainWindows().isEmpty());
    // No main window exists at this point, so the identifier has to be kept for the window being
    // opened, besides being announced on the hub.
    f.controller.postOpenObject(QStringLiteral("ABC"));
    ASSERT_EQ(f.windows.mainWindows().size(), 1); // a new window was opened for it
    EXPECT_EQ(f.controller.takePendingOpenObjectIdentifier(), QStringLiteral("ABC"));
    ASSERT_EQ(opens.size(), 1);
    EXPECT_EQ(opens.first().first().toString(), QStringLiteral("ABC"));

    // With two main windows, the command brings back the one activated last.
    QMainWindow* second = f.windows.openMainWindow();
    second->activateWindow();
    // Activation arrives later from the window system; it must have landed before the windows are
    // minimised, or the second would not count as the last activated.
    EXPECT_TRUE(QTest::qWaitForWindowActive(second, TestSupport::eventWaitMilliseconds));
    f.windows.mainWindows().last()->showMinimized();
    second->showMinimized();
    QTest::qWait(50);
    f.windows.showMainWindow();
    EXPECT_FALSE(second->isMinimized());
    for (QWidget* window : f.windows.windowsInOrder())
        window->close();
}

TEST(Scenes, MenusCarryTheApplicationCommands)
{
    Fixture f;
    QMainWindow* main = f.windows.openMainWindow();
    QStringList titles;
    for (QAction* menu : main->menuBar()->actions())
        titles.append(menu->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Fichier"), QStringLiteral("Édition"), QStringLiteral("Fenêtre"), QStringLiteral("Aide")}));
    AppActions& actions = f.controller.actions();
    EXPECT_TRUE(actions.livret->shortcuts().contains(QKeySequence(Qt::Key_F1)));
    EXPECT_TRUE(actions.livret->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Question)));
    EXPECT_EQ(actions.undo->text(), QStringLiteral("Annuler"));
    // Nothing here runs the empty action: registering it is enough for the shared command to take
    // its name into the menu text.
    f.environment.sharedCatalogUndo().registerUndo(QStringLiteral("Nouvelle bibliothèque"), [] {});
    EXPECT_EQ(actions.undo->text(), QStringLiteral("Annuler « Nouvelle bibliothèque »"));

    // A menu added by the catalogue window reaches the active window's commands.
    QObject commands;
    CommandRouter::publish(main, CommandRouter::catalogWindowCommandsKey, &commands);
    EXPECT_EQ(CommandRouter::value(main, CommandRouter::catalogWindowCommandsKey), &commands);
    main->close();
}

TEST(Scenes, AboutWindowShowsTheIconVersionAndLinksOnlyWithASite)
{
    AboutWindow::Details details{QStringLiteral("Ovrane"), QStringLiteral("0.1.0"), QStringLiteral("42"), QString(),
                                 QStringLiteral("fr.ovrane.Ovrane"), QLocale(QLocale::French), QDate(2026, 5, 1)};
    AboutWindow bare(details);
    EXPECT_EQ(bare.findChild<QLabel*>(QStringLiteral("about.version"))->text(), QStringLiteral("Version 0.1.0 (build 42)"));
    EXPECT_TRUE(bare.findChild<QLabel*>(QStringLiteral("about.credit"))->text().contains(QStringLiteral("2026")));
    EXPECT_EQ(bare.findChild<QLabel*>(QStringLiteral("about.support")), nullptr);
    EXPECT_EQ(bare.width(), 340);
    bare.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bare, TestSupport::eventWaitMilliseconds));
    const QImage image = grab(&bare, "about");
    // The icon's orange block sits in the top middle.
    int orange = 0;
    // The window is 340 wide, so columns 122 to 217 form a centred square of 96: (340 - 96) / 2 =
    // 122. Of its 9216 points, more than 1000 must be orange, about one in nine.
    for (int y = 28; y < 124; ++y)
        for (int x = 122; x < 218; ++x) {
            // From window units to picture pixels: on a screen with a ratio of 2, column 122 reads
            // pixel 244.
            const QColor c = image.pixelColor(x * image.width() / bare.width(), y * image.height() / bare.height());
            orange += c.red() > 180 && c.green() > 90 && c.green() < 220 && c.blue() < 90;
        }
    EXPECT_GT(orange, 1000);

    details.site = QStringLiteral("https://ovrane.example");
    details.locale = QLocale(QLocale::English);
    AboutWindow linked(details);
    auto* support = linked.findChild<QLabel*>(QStringLiteral("about.support"));
    ASSERT_NE(support, nullptr);
    // The link is put together from the site, the prefix for English and the slug taken from the
    // bundle identifier.
    EXPECT_TRUE(support->text().contains(QStringLiteral("https://ovrane.example/en/ovrane/support.html")));
    EXPECT_NE(linked.findChild<QLabel*>(QStringLiteral("about.privacy")), nullptr);
    EXPECT_EQ(AboutWindow::versionLine({}, {}), QStringLiteral("Version ? (build ?)"));
}

TEST(Scenes, SiteAddressesFollowTheLanguageAndTheIdentifier)
{
    EXPECT_EQ(AboutSite::localizedSitePathPrefix(QLocale(QLocale::French)), QString());
    EXPECT_EQ(AboutSite::localizedSitePathPrefix(QLocale(QLocale::Japanese)), QString());
    EXPECT_EQ(AboutSite::localizedSitePathPrefix(QLocale(QLocale::English)), QStringLiteral("/en"));
    EXPECT_EQ(AboutSite::localizedSitePathPrefix(QLocale(QLocale::German)), QStringLiteral("/de"));
    EXPECT_EQ(AboutSite::siteSlugFromBundleIdentifier(QStringLiteral("fr.ovrane.Ovrane")), QStringLiteral("ovrane"));
    // The empty part between the dots does not lead to an empty slug, and the last part is not the
    // one taken; the result is in lower case.
    EXPECT_EQ(AboutSite::siteSlugFromBundleIdentifier(QStringLiteral("Atelier..com")), QStringLiteral("atelier"));
    EXPECT_EQ(AboutSite::siteSlugFromBundleIdentifier(QStringLiteral("Ovrane")), QStringLiteral("ovrane"));
    EXPECT_EQ(AboutSite::siteSlugFromBundleIdentifier(QString()), QString());
}

TEST(Scenes, AppearanceTurnsEveryWindowDarkAndBack)
{
    Fixture f;
    QMainWindow* main = f.windows.openMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main, TestSupport::eventWaitMilliseconds));
    // Kept before any choice is made, to compare with once the picker goes back to the system
    // look.
    const QColor systemWindow = QApplication::palette().color(QPalette::Window);
    // The picker is given only the defaults, not the controller, so its choice has to reach the
    // controller's appearance through them.
    AppearancePicker picker(f.environment.appDefaults());
    EXPECT_EQ(picker.footnoteText(), QStringLiteral("Ovrane suit l'apparence choisie dans les paramètres du système."));

    picker.choose(AppAppearance::dark);
    EXPECT_EQ(f.controller.appearance().current(), AppAppearance::dark);
    EXPECT_EQ(picker.footnoteText(), QStringLiteral("L'apparence sombre reste active, de jour comme de nuit."));
    QCoreApplication::processEvents();
    const QImage dark = grab(main, "main-dark");
    EXPECT_LT(dark.pixelColor(dark.width() / 2, dark.height() - 20).lightness(), 80);
    // The selected segment stands out from the others in the dark palette.
    picker.resize(picker.sizeHint());
    const QImage segments = picker.grab().toImage();
    auto face = [&](const char* name) {
        auto* button = picker.findChild<QPushButton*>(QLatin1String(name));
        // Four units in from the left edge at mid-height, to read the button's face rather than
        // its label.
        const QPoint inside = button->mapTo(&picker, QPoint(4, button->height() / 2));
        return segments.pixelColor(inside * segments.devicePixelRatio());
    };
    const QColor selected = face("appearance.dark");
    const QColor other = face("appearance.light");
    EXPECT_GT(std::abs(selected.red() - other.red()) + std::abs(selected.green() - other.green())
                  + std::abs(selected.blue() - other.blue()),
              60)
        << selected.name().toStdString() << " " << other.name().toStdString();
    // An unticked box is seen on the dark base it stands on.
    QCheckBox box(QStringLiteral("Synchroniser"));
    box.setBackgroundRole(QPalette::Base);
    box.setAutoFillBackground(true);
    box.resize(box.sizeHint());
    const QImage boxPicture = box.grab().toImage();
    const QColor base = QApplication::palette().color(QPalette::Base);
    int edge = 0;
    // Reads one row at mid-height, over a span a little wider than the square, without running
    // past the widget's right side.
    for (int x = 0; x < std::min(box.width(), box.height() + 4); ++x) { // the box stands first
        const QColor c = boxPicture.pixelColor(QPoint(x, box.height() / 2) * boxPicture.devicePixelRatio());
        // Keeping the largest difference lets a thin outline alone pass; the middle of an unticked
        // box may well match the base.
        edge = std::max(edge, std::abs(c.lightness() - base.lightness()));
    }
    EXPECT_GT(edge, 60);

    picker.choose(AppAppearance::system);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), systemWindow);
    // An unrecognised stored value such as "Dark" reads as the system choice instead of failing.
    f.environment.appDefaults().setValue(QString::fromLatin1(AppAppearanceSetting::key), QStringLiteral("Dark"));
    EXPECT_EQ(AppAppearanceSetting::read(f.environment.appDefaults()), AppAppearance::system);
    QCoreApplication::processEvents();
    grab(main, "main");
    main->close();
}
