// A catalogue window's intake wired to the running application: files opened from outside
// wait for a window with its state, and are imported once however many windows are open;
// files dropped on the window go to its import.

#include "../Intake/IntakeFixture.h"

#include "App/AppController.h"
#include "App/AppServices.h"
#include "App/CatalogWindowIntake.h"
#include "App/LaunchEnvironment.h"
#include "App/WindowManager.h"
#include "Concurrency/WorkPools.h"
#include "Intake/FileIntake.h"

#include <QApplication>
#include <QDropEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>

namespace {

struct CatalogWindowIntakeTest : WindowFixture {
    QTemporaryDir data;
    LaunchEnvironment environment{{{QStringLiteral("ovrane"), QStringLiteral("-ui-testing")}, QProcessEnvironment(),
                                   data.path(), data.path()}};
    AppServices services{environment}; // outlives the windows
    AppController controller{environment};

    // The windows' background work still running (the search index's reindex, the catalogue's
    // reads) reads the store: it ends before the store goes with the fixture.
    ~CatalogWindowIntakeTest() override
    {
        WorkPools::general().waitForDone();
        WorkPools::searchIndex().waitForDone();
    }
};

TEST_F(CatalogWindowIntakeTest, OutsideFilesWaitForAStateAndAreImportedOnce)
{
    QMainWindow first;
    QMainWindow second;
    auto* early = new CatalogWindowIntake(&first, controller);
    auto* ready = new CatalogWindowIntake(&second, controller);
    EXPECT_EQ(first.minimumSize(), QSize(1100, 650));

    const QString stl = catalog.dir.filePath(QStringLiteral("Bateau.stl"));
    TestSupport::writeFile(stl, "solid b\nendsolid b\n");
    controller.openURLs({QUrl::fromLocalFile(stl)});
    QCoreApplication::processEvents();
    // No window has its state yet: the file waits.
    EXPECT_EQ(controller.pendingExternalURLs().size(), 1);
    EXPECT_TRUE(operations.imports.empty());

    ready->attachState(state(), operations);
    EXPECT_TRUE(controller.pendingExternalURLs().isEmpty());
    ASSERT_EQ(operations.imports.size(), 1u);
    EXPECT_EQ(operations.imports[0].paths, QStringList{stl});
    operations.finish(0);

    // A file dropped on the window goes to the same import.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(stl)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&second, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&second, &dropped);
    EXPECT_TRUE(dropped.isAccepted());
    ASSERT_EQ(operations.imports.size(), 2u);
    EXPECT_EQ(operations.imports[1].paths, QStringList{stl});
    operations.finish(0);

    // With two windows ready, the first to drain takes the files; the other finds nothing.
    StoreOperations otherOperations{catalog};
    early->attachState(state(), otherOperations);
    controller.openURLs({QUrl::fromLocalFile(stl)});
    QCoreApplication::processEvents();
    EXPECT_EQ(operations.imports.size() + otherOperations.imports.size(), 3u);
    EXPECT_TRUE(controller.pendingExternalURLs().isEmpty());
    for (QWidget* window : controller.windows().mainWindows())
        window->close();
}

} // namespace

#include "App/CatalogWindowRegistration.h"
#include "App/SettingsRegistration.h"
#include "Settings/SettingsPresenter.h"
#include "Catalog/LibraryViewModel.h"
#include "CatalogWindow/CatalogWindowContent.h"
#include "CatalogWindow/CatalogWindowEnvironment.h"
#include "Insights/ObjectInsightsStore.h"
#include "Onboarding/OnboardingView.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Cloud/CloudStorageService.h"
#include "ObjectPanel/FileTab.h"
#include "ObjectPanel/MetadataPanelView.h"
#include "Store/Object3D.h"
#include "Store/Tag.h"

namespace {

TEST_F(CatalogWindowIntakeTest, TheCatalogueWindowShowsTheWelcomeWithItsFirstLibraryPage)
{
    ObjectInsightsStore insights(controller.environment().sharedDeviceFileAccess());
    const auto settings = SettingsRegistration::install(controller);
    CatalogWindowRegistration::install(controller, insights, services, *settings);
    QMainWindow* window = controller.windows().openMainWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<OnboardingView*>() != nullptr; }, 5000));
    auto* intake = window->findChild<CatalogWindowIntake*>();
    ASSERT_NE(intake, nullptr);
    // Once the window has its state, the welcome offers the first library.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (auto* view : window->findChildren<OnboardingView*>())
                if (view->visiblePages().contains(OnboardingView::Page::firstLibrary))
                    return true;
            return false;
        },
        5000));
    EXPECT_TRUE(intake->hasState());
    if (const QString folder = qEnvironmentVariable("OVRANE_GRAB_DIR"); !folder.isEmpty())
        window->grab().save(folder + QStringLiteral("/catalogue-welcome.png"));
    window->close();
}

// The window's content once its catalogue state is built; none when it does not come.
CatalogWindowContent* contentWithState(QMainWindow* window)
{
    CatalogWindowContent* content = nullptr;
    const bool built = QTest::qWaitFor(
        [&] {
            content = window->findChild<CatalogWindowContent*>();
            return content && content->viewModel();
        },
        5000);
    return built ? content : nullptr;
}

// The application's merge of duplicates reaches the deduplicator through the window's state.
TEST_F(CatalogWindowIntakeTest, TheCatalogueWindowsStatePlansDuplicates)
{
    ObjectInsightsStore insights(controller.environment().sharedDeviceFileAccess());
    const auto settings = SettingsRegistration::install(controller);
    CatalogWindowRegistration::install(controller, insights, services, *settings);
    QMainWindow* window = controller.windows().openMainWindow();
    CatalogWindowContent* content = contentWithState(window);
    ASSERT_NE(content, nullptr);
    ModelContext& context = controller.environment().sharedModelContainer().mainContext();
    context.insert(new Tag(QStringLiteral("PLA"), QStringLiteral("#FF0000")));
    context.insert(new Tag(QStringLiteral("pla "), QStringLiteral("#00FF00")));
    ASSERT_TRUE(context.save());
    content->viewModel()->snapshot().reloadAll();
    const std::shared_ptr<CatalogMergePlan> plan = content->viewModel()->imports().duplicatePlan();
    ASSERT_TRUE(plan);
    EXPECT_FALSE(plan->isEmpty());
    window->close();
}

// The inspector's "Copier dans le dossier cloud" reaches the window's catalogue state and,
// through it, the application's cloud storage.
TEST_F(CatalogWindowIntakeTest, TheInspectorsCloudCopyReachesTheCloudStorage)
{
    ObjectInsightsStore insights(controller.environment().sharedDeviceFileAccess());
    const auto settings = SettingsRegistration::install(controller);
    CatalogWindowRegistration::install(controller, insights, services, *settings);
    const QString folder = data.filePath(QStringLiteral("Nuage"));
    QDir().mkpath(folder);
    ASSERT_TRUE(controller.environment().sharedCloudStorage().setCloudFolder(QUrl::fromLocalFile(folder)).hasValue());
    QMainWindow* window = controller.windows().openMainWindow();
    // The window goes before the insights its preview marks.
    const auto closed = qScopeGuard([window] { delete window; });
    CatalogWindowContent* content = contentWithState(window);
    ASSERT_NE(content, nullptr);
    const QString file = data.filePath(QStringLiteral("cube.stl"));
    TestSupport::writeFile(file, "solid c\nendsolid c\n");
    auto* cube = new Object3D(QStringLiteral("Cube"), QUrl::fromLocalFile(file), QStringLiteral("stl"), 19,
                              QStringLiteral("Atelier"), std::nullopt, std::nullopt, std::nullopt);
    ModelContext& context = controller.environment().sharedModelContainer().mainContext();
    context.insert(cube);
    ASSERT_TRUE(context.save());
    LibraryViewModel& state = *content->viewModel();
    state.snapshot().reloadAll();
    auto* inspector = window->findChild<MetadataPanelView*>();
    ASSERT_NE(inspector, nullptr);
    state.selection().setSelectedObjectIDs({cube->persistentModelID()});
    state.selection().setSelectedObject(cube);
    ASSERT_NE(inspector->fileTab(), nullptr);
    insights.insight(*cube)->setFileLocation(FileLocationKind::local);
    QPushButton* copy = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            inspector->fileTab()->flushInsightChanges();
            copy = inspector->fileTab()->findChild<QPushButton*>(QStringLiteral("inspector.copyToCloud"));
            return copy && copy->isEnabled();
        },
        5000));

    copy->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cube->isStoredOnCloud(); }, 5000));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/cube.stl")));
    EXPECT_EQ(cube->originalFileURL(), QUrl::fromLocalFile(file));
}

// The window's assembly connects its grid: a cell that comes on screen has its file checked,
// so an object whose file is gone is found missing without being selected.
TEST_F(CatalogWindowIntakeTest, ACellOnScreenHasItsFileChecked)
{
    ObjectInsightsStore insights(controller.environment().sharedDeviceFileAccess());
    const auto settings = SettingsRegistration::install(controller);
    controller.environment().appDefaults().setValue(QLatin1String(CatalogWindowEnvironment::hasSeenWelcomeKey), true);
    ModelContext& context = controller.environment().sharedModelContainer().mainContext();
    auto* gone = new Object3D(QStringLiteral("Disparu"), std::nullopt, QStringLiteral("stl"), 1, {}, std::nullopt,
                              std::nullopt, std::nullopt);
    gone->setFileURL(QUrl::fromLocalFile(data.filePath(QStringLiteral("nulle-part.stl"))));
    context.insert(gone);
    ASSERT_TRUE(context.save());
    CatalogWindowRegistration::install(controller, insights, services, *settings);
    QMainWindow* window = controller.windows().openMainWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return insights.insight(*gone)->isMissing(); }, 5000));
    window->close();
}

} // namespace

#include "Commands/CommandTargets.h"
#include "FileActions/SlicerAppManager.h"
#include "Shared/CommandRouter.h"

// The assembled window answers every request of its commands (none of their items is disabled
// for want of an answer), and the slicer item follows the slicer chosen in the settings.
TEST_F(CatalogWindowIntakeTest, TheAssembledWindowAnswersItsCommands)
{
    ObjectInsightsStore insights(controller.environment().sharedDeviceFileAccess());
    const auto settings = SettingsRegistration::install(controller);
    CatalogWindowRegistration::install(controller, insights, services, *settings);
    QMainWindow* window = controller.windows().openMainWindow();
    ASSERT_NE(contentWithState(window), nullptr);
    auto* source = qobject_cast<CatalogCommandsSource*>(CommandRouter::value(window, CommandRouter::catalogWindowCommandsKey));
    ASSERT_NE(source, nullptr);
    const CatalogWindowCommands commands = source->commands();
    EXPECT_TRUE(commands.presentFolderImporter && commands.presentFileImporter && commands.presentLibraryPackageImporter
                && commands.requestExportLibraries && commands.requestNewLibrary && commands.toggleInspector
                && commands.toggleSidebar);
    EXPECT_EQ(commands.slicerMenuTitle, QStringLiteral("Envoyer vers le trancheur…"));

    controller.environment().appDefaults().setValue(QLatin1String(SlicerAppManager::displayNameKey),
                                                    QStringLiteral("Trancheur Libre"));
    EXPECT_EQ(source->commands().slicerMenuTitle, QStringLiteral("Envoyer vers Trancheur Libre…"));
    window->close();
}

#include "Catalog/CatalogSnapshot.h"
#include "Catalog/SidebarSelection.h"
#include "Store/Library.h"

namespace {

// The desktop's places (its entry's actions, `ovrane-cli window`, the desktop search's launch)
// are shown by the window itself: the words searched for filter the catalogue, and the missing
// files are never hidden by a search left from before.
TEST_F(CatalogWindowIntakeTest, ThePlacesAskedFromOutsideAreShownByTheWindow)
{
    ObjectInsightsStore insights(controller.environment().sharedDeviceFileAccess());
    const auto settings = SettingsRegistration::install(controller);
    CatalogWindowRegistration::install(controller, insights, services, *settings);
    QMainWindow* window = controller.windows().openMainWindow();
    CatalogWindowContent* content = contentWithState(window);
    ASSERT_NE(content, nullptr);
    CatalogSnapshot& snapshot = content->viewModel()->snapshot();

    // The window was left on a library that does not hold the vase and on another format: the
    // words the desktop searched are searched in the whole catalogue, as the desktop did.
    ModelContext& context = controller.environment().sharedModelContainer().mainContext();
    auto* shelf = new Library(QStringLiteral("Étagère"), QStringLiteral("folder"));
    context.insert(shelf);
    ASSERT_TRUE(context.save());
    snapshot.reloadAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return snapshot.objects().size() == 3; }, 10000)); // the examples
    Object3D* vase = nullptr;
    for (Object3D* object : snapshot.objects())
        if (object->fileFormat() == ModelFileFormat::usdz)
            vase = object;
    ASSERT_NE(vase, nullptr);
    snapshot.setSelectedSidebarItem(SidebarSelection::library(shelf->persistentModelID()));
    snapshot.setSelectedFormatFilter(ModelFileFormat(ModelFileFormat::stl));
    // The road the desktop search's LaunchSearch takes in the application.
    ASSERT_TRUE(controller.showPlace(QStringLiteral("search"), QStringLiteral("vase")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return snapshot.searchText() == QStringLiteral("vase"); }, 5000));
    // The search runs: its results, not the whole catalogue, are what the window shows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return snapshot.filteredObjects() == QList<Object3D*>{vase}; }, 10000))
        << snapshot.filteredObjects().size();
    EXPECT_EQ(snapshot.selectedSidebarItem(), SidebarSelection::all());
    EXPECT_FALSE(snapshot.selectedFormatFilter().has_value());

    ASSERT_TRUE(controller.showPlace(QStringLiteral("missing")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return snapshot.selectedSidebarItem() == SidebarSelection::missingFiles(); }, 5000));
    EXPECT_TRUE(snapshot.searchText().isEmpty());
    EXPECT_FALSE(snapshot.searchResultIdentifiers().has_value());

    // Without a place, the window comes forward as it is; an unknown place is refused.
    EXPECT_TRUE(controller.showPlace(QString()));
    EXPECT_FALSE(controller.showPlace(QStringLiteral("ailleurs")));
    window->close();
}

// The error alerts shown over a window.
QList<QMessageBox*> alertsOver(QWidget* window)
{
    QList<QMessageBox*> shown;
    for (QMessageBox* box : window->findChildren<QMessageBox*>(QStringLiteral("error.alert")))
        if (box->isVisible())
            shown.append(box);
    return shown;
}

// An address of an object the catalogue does not hold (a later start's, the desktop search's)
// is said by the window that takes it, in its alert, which waits for no one: once with two
// windows open, and by a window opened for it.
TEST_F(CatalogWindowIntakeTest, AnObjectAskedForThatTheCatalogueDoesNotHoldIsSaidByOneWindow)
{
    ObjectInsightsStore insights(controller.environment().sharedDeviceFileAccess());
    const auto settings = SettingsRegistration::install(controller);
    CatalogWindowRegistration::install(controller, insights, services, *settings);
    QMainWindow* first = controller.windows().openMainWindow();
    QMainWindow* second = controller.windows().openMainWindow();
    ASSERT_NE(contentWithState(first), nullptr);
    ASSERT_NE(contentWithState(second), nullptr);

    controller.postOpenObject(QStringLiteral("NOPE")); // returns: nothing waits for the alert
    ASSERT_TRUE(QTest::qWaitFor([&] { return alertsOver(first).size() + alertsOver(second).size() > 0; }, 5000));
    QTest::qWait(100);
    const QList<QMessageBox*> alerts = alertsOver(first) + alertsOver(second);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first()->text(), QStringLiteral("Cet objet est introuvable dans le catalogue Ovrane."));
    EXPECT_EQ(alerts.first()->windowModality(), Qt::WindowModal);
    alerts.first()->reject();

    // No window open: the one opened for the request says it once its catalogue is built.
    first->close();
    second->close();
    QCoreApplication::processEvents();
    ASSERT_TRUE(controller.windows().mainWindows().isEmpty());
    controller.postOpenObject(QStringLiteral("NOPE"));
    ASSERT_EQ(controller.windows().mainWindows().size(), 1);
    QMainWindow* opened = controller.windows().mainWindows().first();
    ASSERT_NE(contentWithState(opened), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alertsOver(opened).size() == 1; }, 5000));
    EXPECT_EQ(alertsOver(opened).first()->text(), QStringLiteral("Cet objet est introuvable dans le catalogue Ovrane."));
    opened->close();
}

} // namespace
