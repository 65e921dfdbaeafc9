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
#include <QCheckBox>
#include <QGroupBox>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

struct MetadataPanelHostsTest : ::testing::Test {
    QTemporaryDir data;
    LaunchEnvironment environment{{{QStringLiteral("ovrane"), QStringLiteral("-ui-testing")}, QProcessEnvironment(),
                                   data.path(), data.path()}};
    AppServices services{environment}; // outlives the windows
    AppController controller{environment};
    ObjectInsightsStore insights{environment.sharedDeviceFileAccess()};
    std::unique_ptr<SettingsPresenter> settings = SettingsRegistration::install(controller);
    QObject owner;

    MetadataPanelHostsTest()
    {
        environment.appDefaults().setValue(QLatin1String(CatalogWindowEnvironment::hasSeenWelcomeKey), true);
        CatalogWindowRegistration::install(controller, insights, services, *settings);
        ObjectViewerRegistration::install(controller, insights, services, *settings, &owner);
    }
    ~MetadataPanelHostsTest() override
    {
        for (QWidget* window : controller.windows().windowsInOrder())
            delete window;
    }
};

// What a panel shows, in order: each section's title, each control's name, text and whether it
// is enabled (menus with their items), visible or not.
QString describe(const QWidget& root)
{
    QStringList lines;
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        const QString shown = widget->isVisibleTo(&root) ? QStringLiteral("shown") : QStringLiteral("hidden");
        const QString enabled = widget->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled");
        if (auto* section = qobject_cast<QGroupBox*>(widget)) {
            if (!section->title().isEmpty())
                lines.append(QStringLiteral("section %1 %2").arg(section->title(), shown));
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            QString line = QStringLiteral("button %1 «%2» %3 %4").arg(button->objectName(), button->text(), enabled, shown);
            if (auto* tool = qobject_cast<QToolButton*>(button); tool && tool->menu())
                for (QAction* item : tool->menu()->actions())
                    line += QStringLiteral(" [%1 %2]").arg(item->text(), item->isEnabled() ? QStringLiteral("enabled")
                                                                                          : QStringLiteral("disabled"));
            lines.append(line);
        } else if (qobject_cast<StarRatingView*>(widget) || qobject_cast<TagsFieldView*>(widget)
                   || qobject_cast<QPlainTextEdit*>(widget)) {
            lines.append(QStringLiteral("%1 %2 %3 %4")
                             .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), enabled, shown));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

TEST_F(MetadataPanelHostsTest, TheViewersInspectorIsTheCatalogueWindows)
{
    const QString file = data.filePath(QStringLiteral("Support.stl"));
    // A closed tetrahedron: a volume to estimate a print from.
    QByteArray stl = "solid s\n";
    for (const char* facet : {"0 0 0\nvertex 0 10 0\nvertex 10 0 0", "0 0 0\nvertex 10 0 0\nvertex 0 0 10",
                              "0 0 0\nvertex 0 0 10\nvertex 0 10 0", "10 0 0\nvertex 0 10 0\nvertex 0 0 10"})
        stl += QByteArray("facet normal 0 0 0\nouter loop\nvertex ") + facet + "\nendloop\nendfacet\n";
    TestSupport::writeFile(file, stl + "endsolid s\n");
    const auto bookmark = Bookmark::create(QUrl::fromLocalFile(file));
    ASSERT_TRUE(bookmark);
    auto* object = new Object3D(QStringLiteral("Support"), QUrl::fromLocalFile(file), QStringLiteral("stl"), 120,
                                QStringLiteral("Atelier"), *bookmark, std::nullopt, std::nullopt);
    object->setRating(4);
    object->setPrintQualityRating(3);
    ModelContext& context = environment.sharedModelContainer().mainContext();
    context.insert(object);
    ASSERT_TRUE(context.save());

    // The catalogue window, its object selected.
    QMainWindow* main = controller.windows().openMainWindow();
    CatalogWindowContent* content = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            content = main->findChild<CatalogWindowContent*>();
            return content && content->viewModel() && content->page() == CatalogWindowContent::Page::catalogue;
        },
        60000));
    LibraryViewModel& catalogue = *content->viewModel();
    Object3D* shown = nullptr;
    for (Object3D* candidate : catalogue.snapshot().objects())
        if (candidate->persistentModelID() == object->persistentModelID())
            shown = candidate;
    ASSERT_NE(shown, nullptr);
    catalogue.selection().setSelectedObjectIDs({shown->persistentModelID()});
    catalogue.selection().setSelectedObject(shown);
    auto* catalogueInspector = main->findChild<MetadataPanelView*>();
    ASSERT_NE(catalogueInspector, nullptr);

    // The viewer window of the same object.
    QMainWindow* viewerWindow = controller.windows().openObjectViewer(object->persistentModelID().toText());
    auto* viewer = viewerWindow->findChild<ObjectViewerWindow*>();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->content() == ObjectViewerWindow::Content::object; }, 60000));
    MetadataPanelView* viewerInspector = viewer->inspector();

    for (MetadataPanelView* inspector : {catalogueInspector, viewerInspector}) {
        ASSERT_EQ(inspector->state(), MetadataPanelView::State::object);
        ASSERT_TRUE(inspector->fileTab());
        // The file located and analysed: the rows that follow the insight are settled alike.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return insights.insight(*object)->fileLocation() && insights.insight(*object)->meshAnalysis(); }, 60000));
        inspector->fileTab()->flushInsightChanges();
    }
    const QString fileTab = describe(*catalogueInspector->fileTab());
    EXPECT_EQ(describe(*viewerInspector->fileTab()).toStdString(), fileTab.toStdString());
    EXPECT_EQ(viewerInspector->fileTab()->sectionTitles(), catalogueInspector->fileTab()->sectionTitles());
    // What the catalogue window's inspector offers, so that equal means complete.
    for (const QString expected : {QStringLiteral("section Identification IA (locale) shown"),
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
        const QImage drawn = stars->grab().toImage();
        const QColor gold = StatusColor::ratingStar().resolve(StatusColor::Environment::fromPalette(stars->palette()));
        const QPoint centre = stars->starRect(4).center() * drawn.devicePixelRatio();
        EXPECT_EQ(drawn.pixelColor(centre).rgb(), gold.rgb()) << (inspector == viewerInspector ? "viewer" : "catalogue");
    }

    // The print tab's link to the printer settings, and where it leads.
    for (MetadataPanelView* inspector : {catalogueInspector, viewerInspector})
        inspector->setSelectedTab(MetadataPanelView::Tab::print);
    if (const QString folder = qEnvironmentVariable("OVRANE_GRAB_DIR"); !folder.isEmpty()) {
        QTest::qWait(100);
        catalogueInspector->grab().save(folder + QStringLiteral("/hosts-catalogue-print.png"));
        viewerInspector->grab().save(folder + QStringLiteral("/hosts-viewer-print.png"));
    }
    const QString printTab = describe(*catalogueInspector->tabContent());
    EXPECT_EQ(describe(*viewerInspector->tabContent()).toStdString(), printTab.toStdString());
    QAbstractButton* printers = nullptr;
    for (auto* button : viewerInspector->tabContent()->findChildren<QAbstractButton*>())
        if (button->text() == QStringLiteral("Décrire une imprimante ou une bobine…"))
            printers = button;
    ASSERT_NE(printers, nullptr) << printTab.toStdString();
    EXPECT_TRUE(printers->isEnabled());
    printers->click();
    ASSERT_NE(settings->content(), nullptr);
    EXPECT_EQ(settings->content()->selectedPane(), SettingsPane::printing);

    // The identification runs in the viewer's state as in the catalogue window's.
    viewerInspector->setSelectedTab(MetadataPanelView::Tab::file);
    QAbstractButton* identify = viewerInspector->fileTab()->findChild<QAbstractButton*>(QStringLiteral("inspector.ai.identify"));
    ASSERT_NE(identify, nullptr);
    QSignalSpy running(&viewer->viewModel()->background(), &CatalogBackgroundWork::classifyingObjectIDsChanged);
    identify->click();
    EXPECT_GE(running.size(), 1); // a state without a classifier does nothing
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->viewModel()->background().classifyingObjectIDs().isEmpty(); }, 60000));

    if (const QString folder = qEnvironmentVariable("OVRANE_GRAB_DIR"); !folder.isEmpty()) {
        QTest::qWait(800);
        main->grab().save(folder + QStringLiteral("/hosts-catalogue.png"));
        viewerWindow->grab().save(folder + QStringLiteral("/hosts-viewer.png"));
    }
}
