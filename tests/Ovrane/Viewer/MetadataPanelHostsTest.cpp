// The inspector is one panel with two hosts: a catalogue window and an object viewer window,
// both made by the application's own registrations, show the same object with the same
// sections and the same controls, enabled alike, reaching the same services.
#include "App/AppController.h"
#include "App/AppServices.h"
#include "App/CatalogWindowRegistration.h"
#include "App/LaunchEnvironment.h"
#include "App/ObjectViewerRegistration.h"
#include "App/SettingsRegistration.h"
#include "App/WindowManager.h"
#include "Bookmarks/Bookmark.h"
#include "Catalog/LibraryViewModel.h"
#include "CatalogWindow/CatalogWindowContent.h"
#include "CatalogWindow/CatalogWindowEnvironment.h"
#include "Defaults/UserDefaults.h"
#include "FileAccess/DeviceFileAccess.h"
#include "Insights/ObjectInsightsStore.h"
#include "ObjectPanel/FileTab.h"
#include "Messages/OperationNoticeBanner.h"
#include "ObjectPanel/MetadataPanelView.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Settings/SettingsPresenter.h"
#include "Settings/SettingsWindow.h"
#include "Store/Object3D.h"
#include "Style/StatusColor.h"
#include "Viewer/ObjectViewerWindow.h"
#include "Widgets/StarRatingView.h"
#include "Widgets/TagsFieldView.h"

#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Builds the application's parts over a temporary directory and lets the real registrations supply
// both kinds of window. The members depend on those declared above them, so their order is part of
// the set-up: the environment needs the directory, and the services, the controller and the
// insights need the environment.
struct MetadataPanelHostsTest : ::testing::Test {
    // Declared first and so destroyed last: the directory is removed after everything that was
    // given a path inside it.
    QTemporaryDir data;
    LaunchEnvironment environment{{{QStringLiteral("ovrane"), QStringLiteral("-ui-testing")}, QProcessEnvironment(),
                                   data.path(), data.path()}};
    AppServices services{environment}; // outlives the windows
    AppController controller{environment};
    // One store serves both hosts, so an analysis that is finished for an object is finished for
    // both inspectors.
    ObjectInsightsStore insights{environment.sharedDeviceFileAccess()};
    // Runs before the constructor's body, because both window registrations there take the
    // presenter by reference.
    std::unique_ptr<SettingsPresenter> settings = SettingsRegistration::install(controller);
    QObject owner;

    MetadataPanelHostsTest()
    {
        // Set before a window is opened, since the tests wait for the catalogue page to be the
        // current one.
        environment.appDefaults().setValue(QLatin1String(CatalogWindowEnvironment::hasSeenWelcomeKey), true);
        // Both registrations receive the same controller, insights, services and settings. Any
        // difference between the two inspectors therefore comes from their hosts and not from what
        // they were given.
        CatalogWindowRegistration::install(controller, insights, services, *settings);
        ObjectViewerRegistration::install(controller, insights, services, *settings, &owner);
    }
    ~MetadataPanelHostsTest() override
    {
        // The destructor's body runs before any member is destroyed, so the windows go while the
        // controller, the services and the insights they use still exist.
        for (QWidget* window : controller.windows().windowsInOrder())
            delete window;
    }
};

// What a panel shows, in order: each section's title, each control's name, text and whether it
// is enabled (menus with their items), visible or not.
QString describe(const QWidget& root)
{
    QStringList lines;
    // The search goes through all levels below the root and follows the order of the children, so
    // two panels built in the same order give the same text. The root itself is not listed.
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        // Visibility is asked relative to the root, so a panel in a window that is covered or not
        // shown is described like one in front. Plain isVisible() would make the text depend on
        // the window around it.
        const QString shown = widget->isVisibleTo(&root) ? QStringLiteral("shown") : QStringLiteral("hidden");
        const QString enabled = widget->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled");
        if (auto* section = qobject_cast<QGroupBox*>(widget)) {
            if (!section->title().isEmpty())
                lines.append(QStringLiteral("section %1 %2").arg(section->title(), shown));
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // A hidden repair button gives, for example, "button inspector.repair «Réparer
            // l'emplacement…» enabled hidden". All four values go into one arg() call, so a
            // percent sign in a button's text is not taken for a place marker.
            QString line = QStringLiteral("button %1 «%2» %3 %4").arg(button->objectName(), button->text(), enabled, shown);
            // The items of a menu are actions and not child widgets, so the search above would
            // miss them; they are added to the line of their button, as in "[OBJ enabled]".
            if (auto* tool = qobject_cast<QToolButton*>(button); tool && tool->menu())
                for (QAction* item : tool->menu()->actions())
                    line += QStringLiteral(" [%1 %2]").arg(item->text(), item->isEnabled() ? QStringLiteral("enabled")
                                                                                          : QStringLiteral("disabled"));
            lines.append(line);
        } else if (qobject_cast<StarRatingView*>(widget) || qobject_cast<TagsFieldView*>(widget)
                   || qobject_cast<QPlainTextEdit*>(widget)) {
            // The class name tells these three kinds apart. The rating, the tags and the text they
            // hold are not written down, so equal descriptions say nothing about values; the stars
            // are checked by their pixels further on.
            lines.append(QStringLiteral("%1 %2 %3 %4")
                             .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), enabled, shown));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Opens the same object in both windows, waits until its analysis is done, then compares the two
// inspectors as text, first the file tab and then the print tab. After that it follows two
// controls of the viewer's inspector to their effect: the link to the printer settings and the
// identification.
TEST_F(MetadataPanelHostsTest, TheViewersInspectorIsTheCatalogueWindows)
{
    const QString file = data.filePath(QStringLiteral("Support.stl"));
    // A closed tetrahedron: a volume to estimate a print from.
    QByteArray stl = "solid s\n";
    // Each string starts with the coordinates of its first vertex, as the word "vertex" is put in
    // front below. The four facets use the corners (0,0,0), (10,0,0), (0,10,0) and (0,0,10), and
    // each edge is shared by two facets, so the mesh is closed with a volume of 1000 / 6, about
    // 167.
    for (const char* facet : {"0 0 0\nvertex 0 10 0\nvertex 10 0 0", "0 0 0\nvertex 10 0 0\nvertex 0 0 10",
                              "0 0 0\nvertex 0 0 10\nvertex 0 10 0", "10 0 0\nvertex 0 10 0\nvertex 0 0 10"})
        stl += QByteArray("facet normal 0 0 0\nouter loop\nvertex ") + facet + "\nendloop\nendfacet\n";
    TestSupport::writeFile(file, stl + "endsolid s\n");
    const auto bookmark = Bookmark::create(QUrl::fromLocalFile(file));
    ASSERT_TRUE(bookmark);
    auto* object = new Object3D(QStringLiteral("Support"), QUrl::fromLocalFile(file), QStringLiteral("stl"), 120,
                                QStringLiteral("Atelier"), *bookmark, std::nullopt, std::nullopt);
    // Four stars, so that the fourth is the last filled one when the drawing is checked.
    object->setRating(4);
    object->setPrintQualityRating(3);
    ModelContext& context = environment.sharedModelContainer().mainContext();
    context.insert(object);
    // The object is saved before either window opens, so both find it in the store.
    ASSERT_TRUE(context.save());

    // The catalogue window, its object selected.
    QMainWindow* main = controller.windows().openMainWindow();
    CatalogWindowContent* content = nullptr;
    // The content and its view model may come after the window itself, so the search is repeated
    // while events are processed. The test goes on once the model exists and the catalogue page is
    // shown, or stops after a minute.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            content = main->findChild<CatalogWindowContent*>();
            return content && content->viewModel() && content->page() == CatalogWindowContent::Page::catalogue;
        },
        60000));
    LibraryViewModel& catalogue = *content->viewModel();
    // The catalogue's list is searched by identifier and not by pointer, so the test does not rely
    // on the list holding the very instance inserted above.
    Object3D* shown = nullptr;
    for (Object3D* candidate : catalogue.snapshot().objects())
        if (candidate->persistentModelID() == object->persistentModelID())
            shown = candidate;
    ASSERT_NE(shown, nullptr);
    // The set of identifiers and the single object are two separate values of the selection; both
    // are set so that they agree.
    catalogue.selection().setSelectedObjectIDs({shown->persistentModelID()});
    catalogue.selection().setSelectedObject(shown);
    auto* catalogueInspector = main->findChild<MetadataPanelView*>();
    ASSERT_NE(catalogueInspector, nullptr);

    // The viewer window of the same object.
    QMainWindow* viewerWindow = controller.windows().openObjectViewer(object->persistentModelID().toText());
    auto* viewer = viewerWindow->findChild<ObjectViewerWindow*>();
    ASSERT_NE(viewer, nullptr);
    // The viewer opens before its object is loaded, so its inspector is not looked at until the
    // content is the object.
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->content() == ObjectViewerWindow::Content::object; }, 60000));
    MetadataPanelView* viewerInspector = viewer->inspector();

    for (MetadataPanelView* inspector : {catalogueInspector, viewerInspector}) {
        ASSERT_EQ(inspector->state(), MetadataPanelView::State::object);
        ASSERT_TRUE(inspector->fileTab());
        // The file located and analysed: the rows that follow the insight are settled alike.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return insights.insight(*object)->fileLocation() && insights.insight(*object)->meshAnalysis(); }, 60000));
        // Applies the insight changes that are still waiting, so that neither tab is described
        // while it lags behind the finished analysis.
        inspector->fileTab()->flushInsightChanges();
    }
    const QString fileTab = describe(*catalogueInspector->fileTab());
    // Compared as standard strings, which the test library prints readably when they differ.
    EXPECT_EQ(describe(*viewerInspector->fileTab()).toStdString(), fileTab.toStdString());
    EXPECT_EQ(viewerInspector->fileTab()->sectionTitles(), catalogueInspector->fileTab()->sectionTitles());
    // What the catalogue window's inspector offers, so that equal means complete.
    for (const QString& expected : {QStringLiteral("section Identification IA (locale) shown"),
                                    QStringLiteral("section Description shown"),
                                    QStringLiteral("StarRatingView inspector.rating enabled shown"),
                                    QStringLiteral("TagsFieldView inspector.tags enabled shown"),
                                    QStringLiteral("button inspector.repair «Réparer l'emplacement…» enabled hidden"),
                                    QStringLiteral("button inspector.slicer «Envoyer vers le trancheur…» enabled shown"),
                                    QStringLiteral("[OBJ enabled]")})
        EXPECT_TRUE(fileTab.contains(expected)) << expected.toStdString() << "\n" << fileTab.toStdString();

    // The rating drawn alike: the filled stars in the rating colour in both windows.
    for (MetadataPanelView* inspector : {catalogueInspector, viewerInspector}) {
        auto* stars = inspector->fileTab()->findChild<StarRatingView*>(QStringLiteral("inspector.rating"));
        ASSERT_NE(stars, nullptr);
        // Once the column is laid out again after the last sections came, the stars have their room.
        EXPECT_TRUE(QTest::qWaitFor([&] { return stars->height() == stars->sizeHint().height(); }, 5000));
        // Grabbed after the wait for the layout: stars squeezed below their wanted height would
        // not have their centres where a filled star is drawn.
        const QImage drawn = stars->grab().toImage();
        // The expected colour is resolved from the palette of the stars themselves, so the check
        // holds in a light or a dark theme.
        const QColor gold = StatusColor::ratingStar().resolve(StatusColor::Environment::fromPalette(stars->palette()));
        // The grabbed image is in device pixels while the star's rectangle is in logical ones. At
        // a ratio of 2, a centre at (70, 10) is read at (140, 20).
        const QPoint centre = stars->starRect(4).center() * drawn.devicePixelRatio();
        EXPECT_EQ(drawn.pixelColor(centre).rgb(), gold.rgb()) << (inspector == viewerInspector ? "viewer" : "catalogue");
    }

    // The print tab's link to the printer settings, and where it leads.
    for (MetadataPanelView* inspector : {catalogueInspector, viewerInspector})
        inspector->setSelectedTab(MetadataPanelView::Tab::print);
    // Pictures are saved when the variable names a folder; without it the block is skipped and the
    // test does not wait.
    if (const QString folder = qEnvironmentVariable("OVRANE_GRAB_DIR"); !folder.isEmpty()) {
        QTest::qWait(100);
        catalogueInspector->grab().save(folder + QStringLiteral("/hosts-catalogue-print.png"));
        viewerInspector->grab().save(folder + QStringLiteral("/hosts-viewer-print.png"));
    }
    // Taken after both inspectors have switched tab, so the two descriptions are of the same tab.
    const QString printTab = describe(*catalogueInspector->tabContent());
    EXPECT_EQ(describe(*viewerInspector->tabContent()).toStdString(), printTab.toStdString());
    // The link is found by its text, so a change of wording must be made here too. It is taken
    // from the viewer's inspector, the host whose road to the settings is in question.
    QAbstractButton* printers = nullptr;
    for (auto* button : viewerInspector->tabContent()->findChildren<QAbstractButton*>())
        if (button->text() == QStringLiteral("Décrire une imprimante ou une bobine…"))
            printers = button;
    ASSERT_NE(printers, nullptr) << printTab.toStdString();
    EXPECT_TRUE(printers->isEnabled());
    printers->click();
    // There is no wait after the click, so the settings must have been opened and their pane
    // chosen by the time click() returns.
    ASSERT_NE(settings->content(), nullptr);
    EXPECT_EQ(settings->content()->selectedPane(), SettingsPane::printing);

    // The identification runs in the viewer's state as in the catalogue window's.
    viewerInspector->setSelectedTab(MetadataPanelView::Tab::file);
    QAbstractButton* identify = viewerInspector->fileTab()->findChild<QAbstractButton*>(QStringLiteral("inspector.ai.identify"));
    ASSERT_NE(identify, nullptr);
    // The spy is connected before the click, so a change announced while the click is handled is
    // counted.
    QSignalSpy running(&viewer->viewModel()->background(), &CatalogBackgroundWork::classifyingObjectIDsChanged);
    identify->click();
    EXPECT_GE(running.size(), 1); // a state without a classifier does nothing
    // Waits until no object is being identified any more, so the windows are not deleted in the
    // middle of that work.
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->viewModel()->background().classifyingObjectIDs().isEmpty(); }, 60000));

    if (const QString folder = qEnvironmentVariable("OVRANE_GRAB_DIR"); !folder.isEmpty()) {
        QTest::qWait(800);
        main->grab().save(folder + QStringLiteral("/hosts-catalogue.png"));
        viewerWindow->grab().save(folder + QStringLiteral("/hosts-viewer.png"));
    }
}

// What is started from a viewer ends in that viewer: a conversion into a folder that does not
// exist shows its alert over the viewer (not the catalogue window), and once the alert is
// closed a conversion that succeeds shows its notice in the viewer's banner.
TEST_F(MetadataPanelHostsTest, AnActionStartedInAViewerTellsItsOutcomeThere)
{
    // One open triangle is enough here: the conversion needs a readable mesh, not a volume.
    const QString file = data.filePath(QStringLiteral("Cale.stl"));
    TestSupport::writeFile(file, "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 10 0 0\nvertex 0 10 0\n"
                                 "endloop\nendfacet\nendsolid s\n");
    auto* object = new Object3D(QStringLiteral("Cale"), QUrl::fromLocalFile(file), QStringLiteral("stl"), 90,
                                QStringLiteral("Atelier"), Bookmark::create(QUrl::fromLocalFile(file)).value(), std::nullopt,
                                std::nullopt);
    ModelContext& context = environment.sharedModelContainer().mainContext();
    context.insert(object);
    ASSERT_TRUE(context.save());
    // The catalogue window is open as well, so an alert that went to the wrong window would have a
    // place to appear and could be noticed.
    QMainWindow* main = controller.windows().openMainWindow();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* content = main->findChild<CatalogWindowContent*>();
            return content && content->page() == CatalogWindowContent::Page::catalogue;
        },
        60000));
    QMainWindow* viewerWindow = controller.windows().openObjectViewer(object->persistentModelID().toText());
    auto* viewer = viewerWindow->findChild<ObjectViewerWindow*>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->content() == ObjectViewerWindow::Content::object; }, 60000));

    // Plays a whole conversion: picks OBJ in the convert menu, waits for the file panel and
    // accepts it with the destination. The assertion inside leaves this function and not the test,
    // so the outcome is checked by the caller's own waits.
    const auto convertTo = [&](const QString& destination) {
        QToolButton* convert = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // The button is looked up again in each round, so one replaced while the inspector
                // settles is not kept as a stale pointer.
                convert = viewer->inspector()->findChild<QToolButton*>(QStringLiteral("inspector.convert"));
                return convert && convert->isEnabled() && convert->menu();
            },
            30000));
        // An expectation does not stop the run, so the missing button is handled here before its
        // menu is used.
        if (!convert)
            return;
        // The trigger has to return for the search below to run, so the panel must be opened
        // without blocking.
        for (QAction* item : convert->menu()->actions())
            if (item->text() == QStringLiteral("OBJ"))
                item->trigger();
        QFileDialog* panel = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The panel is a window of its own and is searched among the top-level widgets.
                // Only a visible one counts, as the panel of an earlier conversion may still
                // exist, closed.
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (auto* dialog = qobject_cast<QFileDialog*>(window); dialog && dialog->isVisible())
                        panel = dialog;
                return panel != nullptr;
            },
            10000));
        panel->selectFile(destination);
        // As the panel ends when its user accepts it, without its own check of the folder.
        QMetaObject::invokeMethod(panel, "done", Q_ARG(int, QDialog::Accepted));
    };
    const auto alertOver = [](QWidget* window) -> QMessageBox* {
        // The alert is found as a child of the window it belongs to, which is how the viewer's and
        // the catalogue's are told apart. A closed alert may still be among the children, hence
        // the check that it is visible.
        for (auto* box : window->findChildren<QMessageBox*>(QStringLiteral("error.alert")))
            if (box->isVisible())
                return box;
        return nullptr;
    };

    // The folder "nulle-part" is not created, so the export has nowhere to write its file.
    convertTo(data.filePath(QStringLiteral("nulle-part/Cale.obj")));
    QMessageBox* alert = nullptr;
    // The wait also stores the alert it finds, so the pointer can be used below without a second
    // search.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (alert = alertOver(viewerWindow)) != nullptr; }, 30000));
    EXPECT_TRUE(alert->text().contains(QStringLiteral("L'export du fichier converti a échoué."))) << alert->text().toStdString();
    // The failure is told once, over the viewer: nothing over the catalogue window, and no notice
    // in the viewer's banner.
    EXPECT_EQ(alertOver(main), nullptr);
    EXPECT_FALSE(viewer->noticeBanner()->isVisible());
    if (const QString folder = qEnvironmentVariable("OVRANE_GRAB_DIR"); !folder.isEmpty())
        viewerWindow->grab().save(folder + QStringLiteral("/viewer-alert.png"));
    alert->buttons().first()->click();
    // Closing the alert must clear the error from the viewer's state at once, before the next
    // conversion reports its own outcome.
    EXPECT_FALSE(viewer->viewModel()->status().lastError());

    // The same steps with a folder that exists, so the destination alone decides between the alert
    // and the notice.
    convertTo(data.filePath(QStringLiteral("Cale.obj")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->noticeBanner()->isVisible(); }, 30000));
    EXPECT_EQ(viewer->noticeBanner()->title(), QStringLiteral("Conversion terminée"));
    EXPECT_TRUE(QFile::exists(data.filePath(QStringLiteral("Cale.obj"))));
    if (const QString folder = qEnvironmentVariable("OVRANE_GRAB_DIR"); !folder.isEmpty())
        viewerWindow->grab().save(folder + QStringLiteral("/viewer-notice.png"));
    // Dismissing the banner must also empty the notice in the state, not just hide the view.
    viewer->noticeBanner()->dismissButton()->click();
    EXPECT_FALSE(viewer->viewModel()->status().operationNotice());
}
