/*
 * Drives the settings window through its presenter and reads back what a user would see: the
 * chosen pane, the window size, labels, rows and drawn pixels. A request travels in a loop: the
 * presenter emits windowRequested, the window manager opens the window, and its content factory
 * calls back into the presenter for the panes. Panes read the fixture's store in the background,
 * so tests save first and then wait on a condition instead of reading at once. The backups test
 * stands apart: it shows a pane by itself over its own coordinator and temporary folder.
 */
#include "SettingsFixture.h"
#include "ContrastProbe.h"

#include "Settings/AppAppearance.h"
#include "App/WindowManager.h"
#include "Backup/BackupCoordinator.h"
#include "Backup/BackupDestinationStore.h"
#include "Settings/BackupsPane.h"
#include "Settings/DatabasePane.h"
#include "Sync/CloudSyncMonitor.h"
#include "Views/StatusLine.h"
#include "Views/SyncStatusRows.h"
#include "Settings/PrintingPane.h"
#include "Settings/SettingsPresenter.h"
#include "Settings/TagsPane.h"
#include "Shared/NotificationHub.h"
#include "Store/Tag.h"

#include <QApplication>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QAction>

namespace {

// The presenter is declared after the window manager, so it is destroyed first; TearDown has
// deleted the window by then, and the store in the base fixture goes last.
struct SettingsWindowTest : ::testing::Test, SettingsFixture {
    WindowManager windows;
    std::unique_ptr<SettingsPresenter> presenter;

    // Ties presenter and window manager together without either knowing the other: one signal asks
    // for the window, one factory fills it.
    void SetUp() override
    {
        SettingsPresenter::Environment environment;
        environment.context = &context();
        environment.defaults = &defaults;
        environment.deviceFiles = &files;
        environment.store.isUITesting = true;
        presenter = std::make_unique<SettingsPresenter>(environment);
        // The presenter is also the context object, so the connection ends with it.
        QObject::connect(presenter.get(), &SettingsPresenter::windowRequested, presenter.get(),
                         [this] { windows.openSettings(); });
        // The factory looks the presenter up when a window is made, not now, so a window opened
        // again after a deletion gets fresh content from the same presenter.
        windows.setSettingsContentFactory([this](QWidget* window) { return presenter->makeContent(window); });
    }
    void TearDown() override
    {
        // The window goes while the presenter and the store its panes use are still alive.
        // Deleting a null pointer does nothing, so a test need not have opened one.
        delete windows.settingsWindow();
        WorkPools::general().waitForDone();
    }
    // Valid only between openSettings() and the deletion of the window, since the pointer is used
    // unchecked.
    QSize windowSize() const { return windows.settingsWindow()->size(); }
    // Writes what the window shows when a folder for pictures is given (to look at them).
    void grab(const char* name)
    {
        // Pending layout and paint work is handled first, so the picture shows the pane as it
        // stands now.
        QApplication::processEvents();
        const QImage picture = windows.settingsWindow()->grab().toImage();
        // Not one flat colour: the pane drew something.
        std::set<QRgb> colours;
        // Every seventh pixel both ways is enough: a picture of 620 × 760 pixels gives 89 × 109 =
        // 9701 samples instead of 471200.
        for (int y = 0; y < picture.height(); y += 7)
            for (int x = 0; x < picture.width(); x += 7)
                colours.insert(picture.pixel(x, y));
        // At least four different colours must turn up among the samples; a failure names the
        // picture.
        EXPECT_GT(colours.size(), 3u) << name;
        const QByteArray folder = qgetenv("OVRANE_SETTINGS_GRABS");
        if (!folder.isEmpty())
            picture.save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }
};

} // namespace

// The size must follow the pane both ways, and the last pane must outlive the window through the
// defaults.
TEST_F(SettingsWindowTest, TheWindowFollowsThePaneAndReopensOnTheLastOne)
{
    windows.openSettings();
    SettingsWindow* content = presenter->content();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->selectedPane(), SettingsPane::general);
    EXPECT_EQ(windowSize(), QSize(620, 560));
    ASSERT_EQ(content->paneActions().size(), 7);
    EXPECT_EQ(content->paneActions().at(4)->text(), QStringLiteral("Tags"));
    EXPECT_TRUE(content->paneActions().at(0)->isChecked());

    // The library pane is 200 taller than the general one; the width stays at 620.
    content->paneActions().at(3)->trigger(); // Bibliothèque
    EXPECT_EQ(windowSize(), QSize(620, 760));
    content->paneActions().at(1)->trigger(); // Apparence
    // Going back to a short pane shrinks the window again, so the size is not merely the largest
    // one seen.
    EXPECT_EQ(windowSize(), QSize(620, 560));
    EXPECT_FALSE(content->paneActions().at(3)->isChecked());
    content->paneActions().at(4)->trigger();
    // The choice is stored as soon as the pane is picked, under the pane's raw value and not its
    // index, while the window is still open.
    EXPECT_EQ(defaults.stringValue(QStringLiteral("settings.selectedPane")), QStringLiteral("tags"));

    // The presenter survives this deletion, but the content is built anew, so it is asked of the
    // presenter again below and the earlier pointer is left alone.
    delete windows.settingsWindow();
    windows.openSettings();
    EXPECT_EQ(presenter->content()->selectedPane(), SettingsPane::tags);
    EXPECT_EQ(windowSize(), QSize(620, 760));
}

// One window is led from pane to pane; each is filled, checked and drawn before the next route is
// taken.
TEST_F(SettingsWindowTest, ARouteOpensItsPaneAndEveryPaneDraws)
{
    addObject(QStringLiteral("Chaise"), {QStringLiteral("PLA"), QStringLiteral("bois")});
    addObject(QStringLiteral("Table"), {QStringLiteral("PLA")});
    save();
    // The spy must exist before the route is opened, because the pane is announced while it is
    // being made; its argument is how the test gets hold of the pane.
    QSignalSpy made(presenter.get(), &SettingsPresenter::databasePaneMade);
    presenter->showSettings(SettingsPane::database);
    ASSERT_TRUE(presenter->content());
    EXPECT_EQ(presenter->content()->selectedPane(), SettingsPane::database);
    ASSERT_EQ(made.count(), 1);
    auto* database = made.first().first().value<DatabasePane*>();
    QSignalSpy diagnostic(database, &DatabasePane::diagnosticRequested);
    // Before the mirror has said anything, the pane does not call it active; the sync rows join
    // the cloud section's form: their labels stand in its column.
    UserDefaults monitorDefaults(QStringLiteral("SettingsWindowTest-monitor"));
    CloudSyncMonitor monitor(monitorDefaults);
    auto* rows = new SyncStatusRows(monitor, true);
    database->setSyncStatusView(rows);
    QLabel* lastSync = nullptr;
    for (QLabel* label : database->findChildren<QLabel*>())
        if (label->text() == rows->lastSyncText())
            lastSync = label;
    ASSERT_TRUE(lastSync);
    // labelForField() answers only for a field of that very form, so finding a caption proves that
    // the row was joined to the form and not merely placed near it.
    auto* sectionForm = qobject_cast<QFormLayout*>(lastSync->parentWidget()->layout());
    ASSERT_TRUE(sectionForm);
    EXPECT_EQ(rows->parentWidget()->parentWidget(), database->widget());
    auto* lastSyncLabel = qobject_cast<QLabel*>(sectionForm->labelForField(lastSync));
    ASSERT_TRUE(lastSyncLabel);
    EXPECT_EQ(lastSyncLabel->text(), QStringLiteral("Dernière synchronisation"));
    // The folder label sits in a container, and the container is the form's field. Asking the same
    // form for both captions shows that they share one column.
    EXPECT_TRUE(sectionForm->labelForField(database->folderLabel()->parentWidget()));
    EXPECT_EQ(rows->statusText(), QStringLiteral("Démarrage…"));
    // isVisibleTo() asks whether the label would show if the pane did, so a hidden label reading
    // "Active" is no failure.
    for (QLabel* label : database->findChildren<QLabel*>())
        EXPECT_FALSE(label->isVisibleTo(database) && label->text() == QStringLiteral("Active"));
    grab("database");
    // What the mirror did by itself reads under the rows, with the way back when there is one,
    // in both appearances.
    monitor.handleMirrorNotice(MirrorNotice{MirrorNotice::Kind::joinedOtherCatalogue, {}});
    EXPECT_TRUE(rows->noticeLine()->isVisibleTo(database));
    EXPECT_TRUE(rows->wayBackButton()->isVisibleTo(database));
    grab("database-notice");
    // The palette belongs to the whole application: it is kept and put back, or every later
    // picture would be dark too.
    const QPalette before = QApplication::palette();
    QApplication::setPalette(AppearanceController::darkPalette());
    grab("database-notice-dark");
    QApplication::setPalette(before);
    // The second notice replaces the first in the same rows, so the button shown a moment ago has
    // to be hidden again.
    monitor.handleMirrorNotice(MirrorNotice{MirrorNotice::Kind::recoveredFromSnapshot, {}});
    EXPECT_TRUE(rows->noticeLine()->isVisibleTo(database));
    EXPECT_FALSE(rows->wayBackButton()->isVisibleTo(database));

    presenter->showSettings(SettingsPane::tags);
    auto* tags = qobject_cast<TagsPane*>(presenter->content()->paneWidget(SettingsPane::tags));
    ASSERT_TRUE(tags);
    // The rows arrive from a background read; five seconds is the limit, not the usual wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tags->rowTexts().size() == 2; }, 5000));
    // The order ignores case: by character code "PLA" would come before "bois".
    EXPECT_EQ(tags->rowTexts(), (QStringList{QStringLiteral("bois · 1"), QStringLiteral("PLA · 2")}));
    QTest::qWait(20);
    EXPECT_EQ(tags->listHeader()->text(), QStringLiteral("Tags (2)"));
    // A change made elsewhere while the pane is open reaches it.
    addObject(QStringLiteral("Vase"), {QStringLiteral("verre"), QStringLiteral("pla")});
    // Saved before it is announced, so that a read started by the notification finds the new
    // object in the store.
    save();
    NotificationHub::shared().postCatalogDidChange();
    EXPECT_TRUE(QTest::qWaitFor([&] { return tags->rowTexts().size() == 3; }, 5000));
    // "pla" on the vase counts for the existing tag, 2 + 1 = 3, and the row keeps the spelling
    // "PLA"; only "verre" adds a row.
    EXPECT_EQ(tags->rowTexts(), (QStringList{QStringLiteral("bois · 1"), QStringLiteral("PLA · 3"), QStringLiteral("verre · 1")}));
    grab("tags");

    presenter->showSettings(SettingsPane::printing);
    auto* printing = qobject_cast<PrintingPane*>(presenter->content()->paneWidget(SettingsPane::printing));
    ASSERT_TRUE(printing);
    printing->addPrinterButton()->click();
    QTest::qWait(20);
    QLineEdit* nozzle = printing->field(QStringLiteral("Diamètre de buse"));
    ASSERT_TRUE(nozzle);
    // Typed text that is no number is not stored; a negative one stores the minimum.
    for (const auto& [typed, shown] : {std::pair{"abc", "0.4"}, std::pair{"-2", "0.01"}}) {
        // setText() does not emit editingFinished, so the end of typing is signalled by hand.
        nozzle->setText(QString::fromUtf8(typed));
        emit nozzle->editingFinished();
        // "abc" falls back to 0.4 and "-2" is raised to 0.01. The expected text goes through the
        // locale, so a decimal comma passes as well.
        EXPECT_EQ(nozzle->text(), QLocale().toString(QString::fromUtf8(shown).toDouble(), 'g', 3)) << typed;
    }
    printing->addSpoolButton()->click();
    QTest::qWait(20);
    // A print record names no spool and no mass from anywhere in the application: the spool's
    // form says its remainder does not follow the prints, never that it does.
    QStringList notes;
    // Empties the list on each call, so repeated polling does not pile up duplicates and the
    // comparison sees the last reading only.
    const auto readNotes = [&] {
        notes.clear();
        for (const QLabel* label : printing->findChildren<QLabel*>())
            if (label->isVisibleTo(printing) && label->text().contains(QStringLiteral("impressions")))
                notes << label->text();
        return !notes.isEmpty();
    };
    EXPECT_TRUE(QTest::qWaitFor(readNotes, 5000));
    EXPECT_EQ(notes, QStringList{QStringLiteral("Les impressions notées dans Ovrane ne citent ni bobine ni masse de "
                                                "filament : le reste ne baisse pas avec elles.")});
    grab("printing");

    // The four panes not drawn above; the short wait lets work they put off until shown take place
    // before the picture.
    for (SettingsPane pane : {SettingsPane::general, SettingsPane::appearance, SettingsPane::library, SettingsPane::backups}) {
        presenter->showSettings(pane);
        QTest::qWait(50);
        grab(SettingsPanes::rawValue(pane).toLatin1().constData());
    }
}

// A backup and then a restore run for real; the pane is read before, during and after each.
TEST_F(SettingsWindowTest, TheBackupsPaneListsTheCopiesAndAnnouncesTheEndOfAJob)
{
    addObject(QStringLiteral("Chaise"));
    save();
    // Declared first so that it is removed last, after the pane and the coordinator that use it.
    QTemporaryDir folder;
    UserDefaults backupDefaults(QStringLiteral("ovrane-test-settings-backups"));
    // Named defaults can outlast a run, so they are emptied here as well as at the end.
    backupDefaults.clear();
    BackupDestinationStore destination(backupDefaults, folder.path());
    destination.chooseThisComputer();
    BackupCoordinator coordinator(*container, &destination, QStringLiteral("1.0"));
    QStringList announced;
    BackupsPane pane(&coordinator, [&](const QString& text) { announced.append(text); }, {});
    pane.resize(620, 700);
    // The pane must really be on screen for the isVisible() check below to mean something: inside
    // a hidden window it is false for every widget.
    pane.show();
    pane.paneShown();
    EXPECT_EQ(pane.lastBackupLabel()->text(), QStringLiteral("Aucune"));
    EXPECT_TRUE(pane.backUpButton()->isEnabled());
    EXPECT_FALSE(pane.thisComputerButton()->isVisible()); // the copies are on this computer already

    // A bar turns while the copy runs (and the listing after it), and only then.
    QList<bool> progressShown;
    QList<bool> working;
    // Slots run in the order they were connected. This one is connected after the pane was built,
    // so it samples the bar once the pane has reacted to the same change.
    QObject::connect(&coordinator, &BackupCoordinator::isWorkingChanged, &pane, [&] {
        progressShown.append(pane.progressBar()->isVisibleTo(&pane));
        working.append(coordinator.isWorking());
    });
    EXPECT_FALSE(pane.progressBar()->isVisibleTo(&pane));
    pane.backUpButton()->click();
    // Waits for both the listed copy and the end of the work, since the copy's end alone would
    // leave the listing still running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return coordinator.backups().size() == 1 && !coordinator.isWorking(); }, 10000));
    QTest::qWait(20);
    // Without this, two empty lists would also compare equal below and prove nothing.
    EXPECT_TRUE(working.contains(true));
    EXPECT_EQ(progressShown, working);
    EXPECT_EQ(announced, QStringList{QStringLiteral("Sauvegarde terminée")});
    EXPECT_EQ(pane.rows().size(), 1);
    EXPECT_NE(pane.lastBackupLabel()->text(), QStringLiteral("Aucune"));
    EXPECT_TRUE(pane.rows().first()->text().contains(QStringLiteral("Manuelle")));
    QApplication::processEvents();
    const QImage picture = pane.grab().toImage();
    const QByteArray grabs = qgetenv("OVRANE_SETTINGS_GRABS");
    if (!grabs.isEmpty())
        picture.save(QString::fromLocal8Bit(grabs) + QStringLiteral("/backups-with-copies.png"));
    pane.openActions(coordinator.backups().first());
    ASSERT_TRUE(pane.openDialog());
    // Dismissing the dialog starts no work; the restore below begins from a second one.
    pane.openDialog()->reject();

    // A restore that went well says so without the warning sign; its bar turned meanwhile.
    progressShown.clear();
    // Both records start again from nothing, so a true found later can only come from the restore.
    working.clear();
    pane.openActions(coordinator.backups().first());
    auto* actions = qobject_cast<QMessageBox*>(pane.openDialog());
    ASSERT_TRUE(actions);
    // Found by object name, so the wording of the button can change without breaking the test.
    actions->findChild<QPushButton*>(QStringLiteral("ovrane.backup.restore"))->click();
    // The action box may still be the open dialog for a while; only a different box, with the
    // coordinator idle, is the result.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* box = qobject_cast<QMessageBox*>(pane.openDialog());
        return box && box != actions && !coordinator.isWorking();
    }, 10000));
    auto* result = qobject_cast<QMessageBox*>(pane.openDialog());
    // The store still holds the object that was copied, so there is nothing to bring back.
    EXPECT_TRUE(result->text().startsWith(QStringLiteral("Rien ne manquait"))) << result->text().toStdString();
    EXPECT_EQ(result->icon(), QMessageBox::Information);
    EXPECT_TRUE(working.contains(true));
    EXPECT_EQ(progressShown, working);
    result->accept();
    backupDefaults.clear();
}


// Every pane's texts read against their background in the light and the dark appearance,
// probed in the pixels drawn.
TEST_F(SettingsWindowTest, EveryPaneReadsInLightAndDark)
{
    // A tagged object gives the tags pane a row to probe.
    addObject(QStringLiteral("Chaise"), {QStringLiteral("PLA")});
    save();
    UserDefaults appearanceDefaults(QStringLiteral("ovrane-test-settings-contrast"));
    appearanceDefaults.clear();
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        AppearanceController controller(appearanceDefaults);
        controller.apply(appearance);
        // The window stays open between the two rounds, so the change to dark has to reach a
        // window already on screen.
        for (SettingsPane pane : SettingsPanes::all()) {
            presenter->showSettings(pane);
            QTest::qWait(50);
            const QList<ContrastProbe::Probe> probes =
                ContrastProbe::labels(presenter->content()->paneWidget(pane), windows.settingsWindow());
            // 4.5 to 1 is the contrast WCAG asks for normal text at level AA.
            for (const ContrastProbe::Probe& probe : probes)
                EXPECT_GE(probe.ratio, 4.5) << SettingsPanes::rawValue(pane).toStdString()
                                            << (appearance == AppAppearance::dark ? " dark: " : " light: ")
                                            << probe.text.left(60).toStdString();
            const qsizetype probed = probes.size();
            if (pane != SettingsPane::appearance) { // its picker is the application's, not made here
                // A pane with no label found would pass the loop above without a single check,
                // hence the count.
                EXPECT_GT(probed, 0) << SettingsPanes::rawValue(pane).toStdString();
            }
        }
    }
    appearanceDefaults.clear();
}
