// The first-run welcome: pages, the backup folder choice, the first library imported through
// the import engine, its failures shown; and the window helpers (minimum size recovery, the
// viewer window registry, accessibility announcements).

#include "../Intake/IntakeFixture.h"

#include "Backup/BackupCoordinator.h"
#include "Backup/BackupDestinationStore.h"
#include "ImportExport/CatalogImporter.h"
#include "Widgets/AccessibilityAnnouncer.h"
#include "Onboarding/OnboardingView.h"
#include "Onboarding/WelcomeView.h"
#include "Onboarding/WindowHelpers.h"
#include "NoIconTheme.h"
#include "Shared/ProtectionFailure.h"
#include "TestSupport.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QProxyStyle>
#include <QScrollArea>
#include <QLineEdit>
#include <QPushButton>
#include <QFutureWatcher>

namespace {

// Tests the first-run welcome end to end, then two window helpers that need no catalogue. The
// fixture gives the catalogue window a real LibraryViewModel and routes folder imports to the real
// importer, so a test picks a folder, starts the import and watches the view's state go from
// running to done or failed. A protective backup copy comes before the library is created, and the
// import then fills that library. The state, operations, run guard and recorded backup requests
// are shared by view and test, so the base fixture must be set up first and the view dropped
// before it is torn down.
struct WelcomeTest : WindowFixture {
    std::unique_ptr<OnboardingView> view;
    bool finished = false;

    void SetUp() override
    {
        // The base comes first: the lines below use its catalogue, window and operations.
        WindowFixture::SetUp();
        // The state of a catalogue window, with the defaults its imports read.
        catalog.state = std::make_unique<LibraryViewModel>(
            catalog.context(), *catalog.insights,
            LibraryViewModel::Services{&catalog.searchIndex, nullptr, &catalog.deviceFiles, &catalog.undoManager,
                                       &defaults});
        // Folder imports go through the window's real import driver into the library.
        operations.onImport = [this](StoreOperations::Import& import) {
            // Other kinds return at once, without touching the library or calling objectsDone.
            if (import.kind != QStringLiteral("folder"))
                return;
            // The request is a reference that may not outlive this call, so what the asynchronous
            // end needs is copied out. The library is held by QPointer because it can be deleted
            // while the files are being read; the end then finds null and adds nothing.
            QPointer<Library> into = import.into;
            auto done = import.objectsDone;
            // The window is both parent of the watcher and context of the connection, so
            // destroying the window also cancels the callback that captures the fixture.
            auto* watcher = new QFutureWatcher<std::optional<Result<FolderImportResult, ImportExportError>>>(&window);
            QObject::connect(watcher, &QFutureWatcherBase::finished, &window, [this, watcher, into, done] {
                // Stays empty on failure, and that empty list is what tells the caller nothing
                // came in.
                QList<Object3D*> objects;
                const auto outcome = watcher->result();
                // Two layers to open: the optional may hold no outcome at all, and the outcome may
                // be an error. Only an error is recorded in the status; a missing outcome ends the
                // import with no objects and no message.
                if (outcome && *outcome)
                    objects = (**outcome).objects;
                else if (outcome)
                    state().status().setLastError((*outcome).error());
                // Objects join the library before done is called, so whoever reacts to the end
                // already sees them there.
                if (into && !objects.isEmpty())
                    operations.addObjects(objects, into);
                watcher->deleteLater();
                done(objects);
            });
            // The future is set after the connection, so an import that ends at once still
            // delivers its finished signal.
            watcher->setFuture(state().imports().importer().importFolder(import.paths.first()));
        };
    }
    void TearDown() override
    {
        // The view holds pointers to the state, operations and runs, so it goes before the base
        // fixture takes them down.
        view.reset();
        WindowFixture::TearDown();
    }
    // Builds and shows the view. Without import the three import pointers stay unset and the
    // welcome has three pages; with them it has four, the first library page coming between the
    // data page and the last one. A second call replaces the earlier view.
    void make(bool withImport = true)
    {
        WelcomeView::Environment environment;
        if (withImport) {
            environment.viewModel = &state();
            environment.operations = &operations;
            environment.runs = &runs;
        }
        environment.backups = backups.copier();
        view.reset(WelcomeView::make(environment, [this] { finished = true; }));
        view->resize(900, 700);
        view->show();
    }
    // Two models, one of them in a subfolder, and a text file that must not be imported: a
    // recursive import of this folder therefore counts 2. The folder's own name matters too, as it
    // is the library name proposed by default.
    QString modelsFolder()
    {
        const QString folder = catalog.dir.filePath(QStringLiteral("Mes modèles"));
        TestSupport::writeFile(folder + QStringLiteral("/a.stl"), "solid a\nendsolid a\n");
        TestSupport::writeFile(folder + QStringLiteral("/sous/b.obj"), "v 0 0 0\n");
        TestSupport::writeFile(folder + QStringLiteral("/notes.txt"), "x");
        return folder;
    }
    QString status() const
    {
        // The label may not exist on the current page; an empty text then makes the caller's
        // comparison fail instead of crashing.
        auto* label = view->findChild<QLabel*>(QStringLiteral("welcome.importStatus"));
        return label ? label->text() : QString();
    }
    QStringList libraryNames() const
    {
        QStringList names;
        for (Library* l : catalog.state->snapshot().libraries())
            names << l->name();
        return names;
    }
};

TEST_F(WelcomeTest, PagesAndNavigation)
{
    make(false);
    EXPECT_EQ(view->visiblePages(), (QList<OnboardingView::Page>{OnboardingView::Page::welcome, OnboardingView::Page::data,
                                                                  OnboardingView::Page::livret}));
    // The first card names the formats Ovrane shows: not Alembic, which it reports unreadable.
    QStringList texts;
    for (const QLabel* label : view->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.join('\n').contains(QStringLiteral("STL, 3MF, OBJ")));
    EXPECT_FALSE(texts.join('\n').contains(QStringLiteral("Alembic")));
    EXPECT_EQ(view->findChild<QPushButton*>(QStringLiteral("welcome.previous")), nullptr);
    // Moving before the first page is clamped, and the same holds past the last one below.
    view->move(-1);
    EXPECT_EQ(view->page(), OnboardingView::Page::welcome);
    QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("welcome.next")), Qt::LeftButton);
    EXPECT_EQ(view->page(), OnboardingView::Page::data);
    // The cloud card names the cloud folder as the place where 3D files open everywhere.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    texts.clear();
    for (const QLabel* label : view->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("Activez Synchroniser avec le cloud dans Réglages › Base de données : le catalogue "
                                              "suit votre compte sur tous vos appareils. Les fichiers 3D, eux, s'ouvrent partout "
                                              "s'ils sont rangés dans le dossier cloud.")));
    // From the second of three pages, five steps forward stop at the third.
    view->move(+5);
    EXPECT_EQ(view->page(), OnboardingView::Page::livret);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* start = view->findChild<QPushButton*>(QStringLiteral("welcome.continue"));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->text(), QStringLiteral("Commencer"));
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_TRUE(finished);

    make(true);
    EXPECT_EQ(view->visiblePages().size(), 4);
    view->move(+1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Lets the layout settle before positions are compared.
    QTest::qWait(20);
    // Gives a button's top left corner in the view's coordinates, so that buttons with different
    // parents can be compared; a missing button gives (-1, -1).
    auto at = [&](const char* name) {
        auto* b = view->findChild<QPushButton*>(QLatin1String(name));
        return b ? b->mapTo(view.get(), QPoint(0, 0)) : QPoint(-1, -1);
    };
    // A row when it fits: "Précédent" at the left, then "Passer" and "Suivant".
    EXPECT_EQ(at("welcome.next").y(), at("welcome.previous").y());
    EXPECT_LT(at("welcome.previous").x(), at("welcome.continue").x());
    // Too narrow for a row: a column, "Suivant" first and "Précédent" last.
    view->resize(240, 700);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(20);
    EXPECT_LT(at("welcome.next").y(), at("welcome.continue").y());
    EXPECT_LT(at("welcome.continue").y(), at("welcome.previous").y());
}

// On a desktop without an icon theme every page still draws its symbols: the header's, each
// card's and those of its buttons.
TEST_F(WelcomeTest, EverySymbolDrawsWithoutAnIconTheme)
{
    // Takes effect for the whole test, so it must exist before the view builds its icons.
    NoIconTheme noTheme;
    BackupDestinationStore destination(defaults, catalog.dir.filePath(QStringLiteral("Privé")));
    OnboardingView::Inputs inputs;
    inputs.privacyPolicyURL = QUrl(QStringLiteral("https://example.org/privacy.html"));
    inputs.importFolder = [](const QString&, const QString&, OnboardingView::ImportDone) {};
    view = std::make_unique<OnboardingView>(inputs, &destination);
    view->resize(900, 700);
    view->show();
    // The cards' symbols, with the header's past the first page (the application's icon there).
    const int expected[] = {4, 4, 3, 3};
    for (int page = 0; page < 4; ++page) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int drawn = 0;
        // Only pixmaps that really draw are counted, so a blank symbol lowers the total just as a
        // missing one does.
        for (const QLabel* symbol : view->findChildren<QLabel*>(QStringLiteral("welcome.symbol")))
            drawn += NoIconTheme::draws(symbol->pixmap()) ? 1 : 0;
        EXPECT_EQ(drawn, expected[page]) << page;
        for (const char* name : {"welcome.privacy", "welcome.backupFolder", "welcome.modelsFolder", "welcome.livret"})
            if (const auto* button = view->findChild<QPushButton*>(QLatin1String(name))) {
                EXPECT_TRUE(NoIconTheme::draws(button->icon())) << name;
            }
        view->move(+1);
    }
}

namespace {

// A style that gives widget animations the duration asked (0: the desktop wants none).
class AnimationStyle : public QProxyStyle {
public:
    explicit AnimationStyle(int duration) : m_duration(duration) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* data) const override
    {
        // Only the animation duration is replaced; every other hint keeps the base style's answer,
        // so the view's look and layout are unaffected.
        if (hint == SH_Widget_Animation_Duration)
            return m_duration;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

private:
    int m_duration;
};

} // namespace

TEST_F(WelcomeTest, ANewPageFadesInUnlessTheDesktopWantsNoAnimation)
{
    make(false);
    // Looked up at each call, because the scroll area's widget changes with the page.
    const auto page = [&] { return view->findChild<QScrollArea*>()->widget(); };
    AnimationStyle still(0);
    view->setStyle(&still);
    view->move(+1);
    // With a duration of 0 no effect is installed at all, rather than one that ends immediately.
    EXPECT_EQ(page()->graphicsEffect(), nullptr);

    AnimationStyle animated(200);
    view->setStyle(&animated);
    view->move(+1);
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(page()->graphicsEffect());
    ASSERT_TRUE(fade);
    // Read before the event loop runs again, so the fade is still near its start.
    EXPECT_LT(fade->opacity(), 0.5);
    // The effect is removed once the fade ends, leaving the page to paint normally. The limit is
    // far above the 200 ms asked, for slow machines.
    QTRY_VERIFY_WITH_TIMEOUT(page()->graphicsEffect() == nullptr, 3000);
    // A widget does not own the style it is given, and both styles are locals: the view must let
    // go of them before they are destroyed.
    view->setStyle(nullptr);
}

TEST_F(WelcomeTest, TheFirstImportCreatesItsLibraryThroughTheImportEngine)
{
    make();
    // With import available, two steps from the first page reach the first library page.
    view->move(+2);
    ASSERT_EQ(view->page(), OnboardingView::Page::firstLibrary);
    const QString folder = modelsFolder();
    view->handlePickedFolder(folder, OnboardingView::FolderTarget::models);
    // The folder's name is proposed when no name was typed.
    EXPECT_EQ(view->libraryName(), QStringLiteral("Mes modèles"));
    // The surrounding spaces are trimmed: the library and the messages below say "Atelier".
    view->setLibraryName(QStringLiteral("  Atelier "));
    view->startImport();
    EXPECT_EQ(view->libraryImport().kind, OnboardingView::LibraryImportState::Kind::running);
    // Waits for the running state to end, not for success, so a failure stops the wait at once and
    // its message is printed by the assertion that follows.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view->libraryImport().kind != OnboardingView::LibraryImportState::Kind::running; }, 10000));

    ASSERT_EQ(view->libraryImport().kind, OnboardingView::LibraryImportState::Kind::done)
        << view->libraryImport().message.toStdString();
    // a.stl and sous/b.obj; notes.txt is left out.
    EXPECT_EQ(view->libraryImport().count, 2);
    // The visible line may carry something before the sentence, while the announcement is the bare
    // sentence.
    EXPECT_TRUE(status().endsWith(QStringLiteral("2 objets importés dans « Atelier »."))) << status().toStdString();
    EXPECT_EQ(AccessibilityAnnouncer::history().last(), QStringLiteral("2 objets importés dans « Atelier »."));
    ASSERT_EQ(libraryNames(), QStringList{QStringLiteral("Atelier")});
    EXPECT_EQ(catalog.state->snapshot().libraries().first()->objects().size(), 2);
    // One import asks for a single protective copy, and the run is released at the end so another
    // import can begin.
    ASSERT_EQ(backups.requests.size(), 1);
    EXPECT_EQ(backups.requests[0].reason, BackupReason::beforeImport);
    EXPECT_EQ(backups.requests[0].maxAge, 600);
    EXPECT_FALSE(runs.isRunning());
}

// A first launch, with the real backup engine: nothing chosen yet, the protective copy of the
// first import goes to this computer, and the library is imported.
TEST_F(WelcomeTest, AFirstLaunchImportsWithTheRealProtectiveCopy)
{
    BackupDestinationStore destination(defaults, catalog.dir.filePath(QStringLiteral("Sauvegardes")));
    BackupCoordinator coordinator(*catalog.container, &destination, QString());
    // Checks the starting point: an empty kind means the user has chosen no destination.
    ASSERT_FALSE(destination.kind());
    WelcomeView::Environment environment;
    environment.viewModel = &state();
    environment.operations = &operations;
    environment.runs = &runs;
    environment.backups = ProtectiveCopier::of(&coordinator);
    environment.destination = &destination;
    view.reset(WelcomeView::make(environment, [this] { finished = true; }));
    view->show();
    view->move(+2);
    view->handlePickedFolder(modelsFolder(), OnboardingView::FolderTarget::models);
    view->startImport();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view->libraryImport().kind != OnboardingView::LibraryImportState::Kind::running; }, 20000));
    ASSERT_EQ(view->libraryImport().kind, OnboardingView::LibraryImportState::Kind::done)
        << view->libraryImport().message.toStdString();
    EXPECT_EQ(view->libraryImport().count, 2);
    // The copy went to this computer, the default; the choice is still the user's to make.
    EXPECT_FALSE(destination.kind());
    // The import can be done while the coordinator still has work to finish. Its list is refreshed
    // only once it is idle, so that the new copy is in it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !coordinator.isWorking(); }, 10000));
    coordinator.refresh();
    ASSERT_EQ(coordinator.backups().size(), 1);
    EXPECT_EQ(coordinator.backups().first().reason, BackupReason::beforeImport);
    EXPECT_TRUE(coordinator.backups().first().path().startsWith(catalog.dir.filePath(QStringLiteral("Sauvegardes"))));
}

TEST_F(WelcomeTest, ARefusedCopyCreatesNothingAndIsShown)
{
    // The copier answers with a failure, so the import must stop before it touches the catalogue.
    backups.succeeds = false;
    make();
    view->move(+2);
    view->handlePickedFolder(modelsFolder(), OnboardingView::FolderTarget::models);
    view->startImport();
    // No wait is needed: this refusal arrives within startImport.
    ASSERT_EQ(view->libraryImport().kind, OnboardingView::LibraryImportState::Kind::failed);
    EXPECT_EQ(view->libraryImport().message, ProtectionFailure{QStringLiteral("Disque plein")}.description());
    EXPECT_TRUE(status().contains(QStringLiteral("rien n'a été modifié")));
    EXPECT_TRUE(view->findChild<QPushButton*>(QStringLiteral("welcome.retry")));
    // The library is created only after the copy succeeds, so a refusal leaves no empty library
    // behind.
    EXPECT_TRUE(libraryNames().isEmpty());
}

TEST_F(WelcomeTest, ImportErrorsReachTheWelcome)
{
    make();
    // The import fails inside the catalogue state: the welcome shows it, the library stays.
    operations.onImport = [this](StoreOperations::Import& import) {
        // The error is recorded before objectsDone, in the same order as the fixture's import: the
        // empty list says nothing came in, and the status says why.
        state().status().setLastError(ImportExportError{ImportExportError::Kind::catalogueUnreadable, {}});
        import.objectsDone({});
    };
    view->handlePickedFolder(modelsFolder(), OnboardingView::FolderTarget::models);
    view->startImport();
    ASSERT_EQ(view->libraryImport().kind, OnboardingView::LibraryImportState::Kind::failed);
    EXPECT_EQ(view->libraryImport().message,
              (ImportExportError{ImportExportError::Kind::catalogueUnreadable, {}}.description()));
    // Here the copy succeeded, so the library was created before the import failed. It bears the
    // folder's name, since none was typed.
    EXPECT_EQ(libraryNames(), QStringList{QStringLiteral("Mes modèles")});

    // Another import of the window already running refuses it with its message.
    operations.onImport = {};
    // Occupies the window's single import run, so the next start is refused before any import is
    // asked for. A failed welcome accepts a new start without being reset.
    ASSERT_TRUE(runs.begin(state()));
    view->startImport();
    ASSERT_EQ(view->libraryImport().kind, OnboardingView::LibraryImportState::Kind::failed);
    EXPECT_EQ(view->libraryImport().message, ImportRunError{}.description());
    runs.end();
}

TEST_F(WelcomeTest, TheBackupCardChoosesTheDestinationFolder)
{
    BackupDestinationStore destination(defaults, catalog.dir.filePath(QStringLiteral("Privé")));
    OnboardingView::Inputs inputs;
    inputs.finish = [this] { finished = true; };
    view = std::make_unique<OnboardingView>(inputs, &destination);
    view->move(+1);
    auto* choose = view->findChild<QPushButton*>(QStringLiteral("welcome.backupFolder"));
    ASSERT_NE(choose, nullptr);
    EXPECT_EQ(choose->text(), QStringLiteral("Choisir un dossier…"));

    const QString folder = catalog.dir.filePath(QStringLiteral("Sauvegardes externes"));
    // The folder must exist to be accepted; the missing one further down is refused.
    QDir().mkpath(folder);
    view->handlePickedFolder(folder, OnboardingView::FolderTarget::backups);
    EXPECT_EQ(destination.kind(), BackupDestinationStore::Kind::folder);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The card is rebuilt after the choice, so the button is looked up again instead of reusing
    // the earlier pointer.
    choose = view->findChild<QPushButton*>(QStringLiteral("welcome.backupFolder"));
    ASSERT_NE(choose, nullptr);
    EXPECT_EQ(choose->text(), QStringLiteral("Changer de dossier…"));
    auto* detail = view->findChild<QLabel*>(QStringLiteral("welcome.detail"));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->text(), QStringLiteral("Dossier choisi : ") + destination.displayName());

    // A folder the store refuses shows the alert and changes nothing else.
    view->handlePickedFolder(catalog.dir.filePath(QStringLiteral("absent")), OnboardingView::FolderTarget::backups);
    ASSERT_NE(view->folderFailureAlert(), nullptr);
    EXPECT_EQ(view->folderFailureAlert()->informativeText(),
              QStringLiteral("Ce dossier n'a pas pu être retenu. Essayez-en un autre."));
    // The refusal keeps the folder chosen before, not just the absence of an error.
    EXPECT_EQ(destination.kind(), BackupDestinationStore::Kind::folder);
    view->folderFailureAlert()->close();
}

TEST(WindowHelpersTest, RecoveredFrames)
{
    const QSize minimum(1100, 650);
    const QSize recovery(1200, 760);
    const QRect wide(0, 0, 1440, 900);
    struct Case {
        QRect frame;
        QSize minimum;
        QSize recovery;
        QRect available;
        // Empty when the frame is large enough and must be left as it is.
        std::optional<QRect> expected;
    };
    // The recovery size is centred in the available area: (1440 - 1200) / 2 = 120 and (900 - 760)
    // / 2 = 70. The second case is tall enough but too narrow, and one short side suffices. A
    // frame exactly at the minimum is kept. In the fourth, the 1024 by 700 screen caps the size,
    // even below the minimum width. In the last, a recovery size of 900 by 600 is raised to the
    // minimum 1100 by 650, centred at 170, 125.
    const Case cases[] = {
        {{50, 50, 800, 500}, minimum, recovery, wide, QRect(120, 70, 1200, 760)},
        {{50, 50, 1000, 700}, minimum, recovery, wide, QRect(120, 70, 1200, 760)},
        {{50, 50, 1100, 650}, minimum, recovery, wide, std::nullopt},
        {{50, 50, 800, 500}, minimum, recovery, QRect(0, 0, 1024, 700), QRect(0, 0, 1024, 700)},
        {{50, 50, 800, 500}, minimum, QSize(900, 600), wide, QRect(170, 125, 1100, 650)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowMinimumSize::recoveredFrame(c.frame, c.minimum, c.recovery, c.available), c.expected)
            << c.frame.width() << "x" << c.frame.height();
}

TEST(WindowHelpersTest, AnnouncementsGoToALiveStatusLine)
{
    QWidget window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::eventWaitMilliseconds));
    AccessibilityAnnouncer::announce(QStringLiteral("Mesure effacée"));
    EXPECT_EQ(AccessibilityAnnouncer::history().last(), QStringLiteral("Mesure effacée"));
    // Some platforms do not activate a test's window, so the test's own window is the fallback for
    // finding the status line.
    QWidget* target = QApplication::activeWindow() ? QApplication::activeWindow() : &window;
    EXPECT_EQ(AccessibilityAnnouncer::statusLine(target)->accessibleName(), QStringLiteral("Mesure effacée"));
}

} // namespace
