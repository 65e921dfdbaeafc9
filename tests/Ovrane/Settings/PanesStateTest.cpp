/*
 * Drives the state objects behind the settings panes directly, without opening a window. Each test
 * changes a state through its setters, then checks what it reports and what reached the defaults
 * or the store context. The fixtures supply those two, along with switches that make a save or a
 * safety copy fail, so refusals can be checked as closely as successes. Several states keep what
 * they last computed, which is why calls to reload() or refresh() come before some of the checks.
 */
#include "SettingsFixture.h"

#include "Shared/ProtectionFailure.h"
#include "Defaults/StoredSetting.h"
#include "ImportExport/ImportManager.h"
#include "Settings/DatabaseSettingsState.h"
#include "Settings/GeneralSettingsState.h"
#include "Settings/PrintingMeasure.h"
#include "Settings/PrintingSettingsState.h"
#include "Settings/SettingsPane.h"
#include "Store/FilamentSpool.h"
#include "Store/PrintRecord.h"
#include "Store/PrinterProfile.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <cmath>
#include <limits>

TEST(SettingsPanes, OrderHeightsAndTheStoredSelection)
{
    QStringList titles;
    for (SettingsPane pane : SettingsPanes::all())
        titles.append(SettingsPanes::title(pane));
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Général"), QStringLiteral("Apparence"), QStringLiteral("Base de données"),
                                   QStringLiteral("Bibliothèque"), QStringLiteral("Tags"), QStringLiteral("Impression"),
                                   QStringLiteral("Sauvegardes")}));
    EXPECT_EQ(SettingsPanes::windowHeight(SettingsPane::appearance), 560);
    EXPECT_EQ(SettingsPanes::windowHeight(SettingsPane::backups), 760);

    // These defaults have a name of their own and are cleared at both ends, so a selection left by
    // an earlier run cannot decide the result.
    UserDefaults defaults(QStringLiteral("ovrane-test-settings-panes"));
    defaults.clear();
    EXPECT_EQ(SettingsPanes::stored(defaults), SettingsPane::general);
    SettingsPanes::store(defaults, SettingsPane::tags);
    EXPECT_EQ(defaults.stringValue(QStringLiteral("settings.selectedPane")), QStringLiteral("tags"));
    EXPECT_EQ(SettingsPanes::stored(defaults), SettingsPane::tags);
    // A stored name that matches no pane falls back to the general one. The match is
    // case-sensitive: "tags" is a pane, "Tags" is not.
    for (const char* gone : {"sync", "Tags", ""}) {
        defaults.setValue(QStringLiteral("settings.selectedPane"), QString::fromUtf8(gone));
        EXPECT_EQ(SettingsPanes::stored(defaults), SettingsPane::general) << gone;
    }
    defaults.clear();
}

TEST(PrintingMeasure, BadInputStoresTheMinimumOrNothing)
{
    // Passed explicitly so that the decimal comma is read and written whatever the machine's
    // locale.
    const QLocale french(QLocale::French, QLocale::France);
    struct Case {
        const char* typed;
        double minimum;
        // Empty when the input must leave the stored value alone.
        std::optional<double> stored;
    };
    // A number below the minimum is raised to it: "0" becomes 0.01 when the minimum is 0.01, but
    // stays 0 when the minimum is 0. Text that is no number, or that overflows a double like
    // "1e999", stores nothing. "nan" does parse and ends at the minimum, while 1e300 passes
    // because there is no upper limit.
    const Case cases[] = {
        {"0,4", 0.01, 0.4},   {"0", 0.01, 0.01},   {"-3", 0, 0.0},     {"0", 0, 0.0},
        {"abc", 0.01, {}},    {"", 0.01, {}},      {"1e999", 0.01, {}}, {"nan", 0.01, 0.01},
        {"1e300", 0.01, 1e300},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrintingMeasure::valueToStore(QString::fromUtf8(c.typed), c.minimum, french), c.stored) << c.typed;
    // Comparisons with NaN are false, so a plain std::max(value, minimum) would hand the NaN back.
    EXPECT_EQ(PrintingMeasure::atLeast(std::numeric_limits<double>::quiet_NaN(), 0.01), 0.01);
    EXPECT_EQ(PrintingMeasure::wallLoopsToStore(QStringLiteral("0"), french), 1);
    EXPECT_EQ(PrintingMeasure::wallLoopsToStore(QStringLiteral("-4"), french), 1);
    EXPECT_EQ(PrintingMeasure::wallLoopsToStore(QStringLiteral("3"), french), 3);
    // Too large for an integer: nothing is stored, whereas 0 and -4 are raised to 1.
    EXPECT_EQ(PrintingMeasure::wallLoopsToStore(QStringLiteral("99999999999999999999999"), french), std::nullopt);
    EXPECT_EQ(PrintingMeasure::text(0.4, french), QStringLiteral("0,4"));
    // At most two decimals, rounded, and no padding: 1.756 gives "1,76" and 220 stays "220".
    EXPECT_EQ(PrintingMeasure::text(1.756, french), QStringLiteral("1,76"));
    EXPECT_EQ(PrintingMeasure::text(220, french), QStringLiteral("220"));
}

namespace {

// SettingsFixture is a base class, so it is built before the state member and destroyed after it;
// context() is therefore ready when the state takes it.
struct PrintingTest : ::testing::Test, SettingsFixture {
    PrintingSettingsState state{context()};
};

} // namespace

TEST_F(PrintingTest, PrintersFollowTheDefaultRuleAndOneFormIsOpen)
{
    state.reload();
    PrinterProfile* first = state.addProfile();
    EXPECT_EQ(first->name(), QStringLiteral("Nouvelle imprimante"));
    // The first printer becomes the default by itself, having no rival; the second one below does
    // not.
    EXPECT_TRUE(first->isDefault());
    EXPECT_DOUBLE_EQ(first->nozzleDiameter(), 0.4);
    EXPECT_EQ(first->wallLoops(), 2);
    EXPECT_EQ(state.expandedProfile(), first->persistentModelID());
    first->setName(QStringLiteral("A"));
    PrinterProfile* second = state.addProfile();
    EXPECT_FALSE(second->isDefault());
    EXPECT_EQ(state.expandedProfile(), second->persistentModelID()); // the first one's form closed

    // Making one printer the default takes the mark off the other and saves at once, so the
    // context has no pending changes.
    state.setProfileDefault(*second, true);
    EXPECT_FALSE(first->isDefault());
    EXPECT_FALSE(context().hasChanges());
    // Switching the mark off does not hand it back to the first printer: having no default at all
    // is allowed.
    state.setProfileDefault(*second, false);
    EXPECT_FALSE(first->isDefault());
    state.deleteProfile(second);
    EXPECT_EQ(state.profiles().size(), 1);
    EXPECT_FALSE(state.profiles().first()->isDefault()); // nobody is promoted
    // The deleted printer's form was the open one, so the open identifier has to go with it.
    EXPECT_FALSE(state.expandedProfile().has_value());
}

TEST_F(PrintingTest, SpoolsKeepArchivedOnesAndTheirGramsNeverGoBelowZero)
{
    // A new spool takes its currency from the default locale, so France is set just for the call
    // and the C locale is put back afterwards.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    FilamentSpool* spool = state.addSpool();
    EXPECT_EQ(spool->priceCurrencyCode(), QStringLiteral("EUR"));
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(spool->materialName(), QStringLiteral("PLA"));
    EXPECT_DOUBLE_EQ(spool->netGrams(), 1000);
    EXPECT_DOUBLE_EQ(spool->remainingGrams(), 1000);
    // The print uses 1500 g of a 1000 g spool. The difference of -500 must be reported as 0.
    auto* record = new PrintRecord(QStringLiteral("A"), 3, QStringLiteral("PLA"), QDateTime::currentDateTime(), 1500, 60);
    context().insert(record);
    spool->setPrintRecords({record});
    spool->setIsArchived(true);
    state.saveSpools();
    // The list is read again from the store, so the archived spool's presence does not come from
    // the old list.
    state.reload();
    EXPECT_EQ(state.spools().size(), 1);
    EXPECT_DOUBLE_EQ(state.spools().first()->remainingGrams(), 0);

    // The spool's own code leads the options even when it is an unusual one, followed by the
    // locale's currency. EUR must still appear just once.
    spool->setPriceCurrencyCode(QStringLiteral("XAU"));
    const QStringList options = PrintingSettingsState::currencyOptions(*spool);
    EXPECT_EQ(options.first(), QStringLiteral("XAU"));
    EXPECT_EQ(options.at(1), PrintingSettingsState::localeCurrencyCode());
    EXPECT_EQ(options.count(QStringLiteral("EUR")), 1);
    EXPECT_TRUE(PrintingSettingsState::currencyOptionText(QStringLiteral("EUR")).startsWith(QStringLiteral("EUR — ")));
    // A code without a known name is shown with the code in the name's place.
    EXPECT_EQ(PrintingSettingsState::currencyOptionText(QStringLiteral("XQQ")), QStringLiteral("XQQ — XQQ"));

    state.deleteSpool(spool);
    EXPECT_EQ(context().fetchCount<PrintRecord>().value(), 1); // the prints stay
}

TEST_F(PrintingTest, AFailedSaveKeepsTheValuesAndShowsTheSectionsError)
{
    state.reload();
    PrinterProfile* profile = state.addProfile();
    // Refusal starts after addProfile(), so the printer already exists and the save that fails is
    // the one for the nozzle change.
    refuseWrites("PrinterProfile");
    profile->setNozzleDiameter(0.6);
    state.setProfileExpanded(*profile, false); // the form leaves the screen: saved
    ASSERT_TRUE(state.printerError().has_value());
    // The error belongs to the printer section; the spool section must not show it.
    EXPECT_FALSE(state.spoolError().has_value());
    EXPECT_DOUBLE_EQ(profile->nozzleDiameter(), 0.6);
    // The change stays pending in the context along with the typed 0.6, so the failure does not
    // discard the user's input.
    EXPECT_TRUE(context().hasChanges());
}

namespace {

struct GeneralTest : ::testing::Test, SettingsFixture {
    QTemporaryDir examples;
};

} // namespace

TEST_F(GeneralTest, OneFormatAlwaysStaysOn)
{
    // The examples folder is passed in, so the test works on a temporary one.
    GeneralSettingsState state({editing(), &defaults, &files, examples.path()});
    const auto fbx = *ModelFileFormat::fromRawValue(QStringLiteral("fbx"));
    const auto stl = *ModelFileFormat::fromRawValue(QStringLiteral("stl"));
    EXPECT_TRUE(state.isFormatEnabled(fbx)); // nothing stored: all on
    state.setFormat(fbx, false);
    // Switching one format off from the initial state writes out the nine that remain, in
    // alphabetical order.
    EXPECT_EQ(defaults.value(QStringLiteral("enabledImportExtensions")).toStringList(),
              (QStringList{"3mf", "abc", "dae", "glb", "gltf", "obj", "ply", "stl", "usdz"}));
    // Leaves STL as the single enabled format, which is what locks it.
    for (const ModelFileFormat& format : ImportManager::importableFormats())
        state.setFormat(format, format == stl);
    EXPECT_TRUE(state.isFormatEnabled(stl));
    EXPECT_TRUE(state.isFormatLocked(stl));
    // The request is ignored, not reported: the last enabled format stays on. Enabling FBX next
    // lifts the lock.
    state.setFormat(stl, false);
    EXPECT_TRUE(state.isFormatEnabled(stl));
    state.setFormat(fbx, true);
    EXPECT_FALSE(state.isFormatLocked(stl));
}

TEST_F(GeneralTest, ExamplesAreCountedByTheirIdentifierOrTheirFolder)
{
    const QString folder = examples.filePath(QStringLiteral("Examples"));
    EXPECT_TRUE(GeneralSettingsState::isExampleModel(QStringLiteral("ovrane.example.a.stl"), std::nullopt, folder));
    EXPECT_TRUE(GeneralSettingsState::isExampleModel(QStringLiteral("x"), QUrl::fromLocalFile(folder + QStringLiteral("/b.stl")), folder));
    // "ExamplesOld" begins with the same characters as "Examples" but is another folder. A prefix
    // test without the separator would count its file as an example.
    EXPECT_FALSE(GeneralSettingsState::isExampleModel(QStringLiteral("x"), QUrl::fromLocalFile(folder + QStringLiteral("Old/b.stl")), folder));
    EXPECT_FALSE(GeneralSettingsState::isExampleModel(QStringLiteral("x"), std::nullopt, folder));
}

TEST_F(GeneralTest, AFailedCopyLeavesTheExamplesAndSaysWhy)
{
    GeneralSettingsState state({editing(), &defaults, &files, examples.path()});
    auto* example = addObject(QStringLiteral("Bateau"));
    // The identifier's prefix is what marks this object as an example; its name plays no part.
    example->setSearchIdentifier(QStringLiteral("ovrane.example.Bateau_test.stl"));
    save();
    // The spy is connected before the refresh, and wait() needs a signal emitted during the wait,
    // so the count has to arrive through the event loop.
    QSignalSpy counted(&state, &GeneralSettingsState::examplesCountChanged);
    state.refreshExamplesCount();
    ASSERT_TRUE(counted.wait(5000));
    EXPECT_EQ(state.examplesCount(), 1);
    // From here the safety copy fails. Removal asks for that copy first, so the failure must stop
    // it before an object is erased.
    copiesSucceed = false;
    state.removeExamples();
    EXPECT_EQ(copies, QList<BackupReason>{BackupReason::beforeErase});
    ASSERT_TRUE(state.removalFailure().has_value());
    EXPECT_EQ(*state.removalFailure(), ProtectionFailure::description(QStringLiteral("Le disque est plein.")));
    EXPECT_EQ(context().fetchCount<Object3D>().value(), 1);

    state.replayWelcome();
    EXPECT_EQ(defaults.boolValue(StoredSettings::hasSeenWelcome.name()), false);
    // The slicer's name and its bookmark are separate keys. Clearing has to remove both, or a
    // bookmark would remain with no name to show for it.
    defaults.setValue(StoredSettings::slicerAppDisplayName.name(), QStringLiteral("Trancheur"));
    defaults.setValue(StoredSettings::slicerAppBookmark.name(), QByteArray("b"));
    EXPECT_EQ(state.slicerDisplayName(), QStringLiteral("Trancheur"));
    state.clearSlicerApp();
    EXPECT_FALSE(state.slicerDisplayName().has_value());
    EXPECT_FALSE(defaults.contains(StoredSettings::slicerAppBookmark.name()));
}

namespace {

struct DatabaseTest : ::testing::Test, SettingsFixture {
    QTemporaryDir cloud;
    // Free space reported to the state; empty stands for an unknown amount, which does not rule a
    // folder out.
    std::optional<qint64> free = std::nullopt;
    int relaunches = 0;

    // The callbacks capture the fixture, not copies of its values. A test can therefore change
    // free after building the state, and relaunches counts requests instead of restarting
    // anything.
    DatabaseSettingsState::Inputs inputs()
    {
        DatabaseSettingsState::Inputs made;
        made.context = &context();
        made.defaults = &defaults;
        made.store.storeDirectory = dir.path();
        made.freeBytes = [this](const QString&) { return free; };
        made.relaunch = [this] { ++relaunches; };
        return made;
    }
};

} // namespace

TEST_F(DatabaseTest, TheCloudFolderIsCheckedAndABadOneIsReportedNotKept)
{
    DatabaseSettingsState state(inputs());
    EXPECT_EQ(state.folderState(), DatabaseSettingsState::FolderState::notChosen);
    EXPECT_EQ(state.folderStateText(), QStringLiteral("Aucun dossier cloud n'a été choisi."));

    // Each refusal below gives its own message and leaves the chosen path empty, so a bad folder
    // never becomes the setting.
    const QString missing = cloud.filePath(QStringLiteral("absent"));
    EXPECT_FALSE(state.chooseCloudFolder(missing));
    EXPECT_EQ(state.folderError(), QStringLiteral("Le dossier cloud « %1 » est introuvable.").arg(missing));
    EXPECT_TRUE(state.cloudFolderPath().isEmpty());
    // Even root cannot write into /proc: a read-only folder.
    EXPECT_FALSE(state.chooseCloudFolder(QStringLiteral("/proc")));
    EXPECT_TRUE(state.folderError().value_or(QString()).contains(QStringLiteral("n'est pas accessible en écriture")));
    // The folder exists and is writable; 1024 free bytes alone make it count as full.
    free = 1024;
    EXPECT_FALSE(state.chooseCloudFolder(cloud.path()));
    EXPECT_TRUE(state.folderError().value_or(QString()).contains(QStringLiteral("est plein")));
    EXPECT_TRUE(state.cloudFolderPath().isEmpty());

    free = std::nullopt;
    EXPECT_TRUE(state.chooseCloudFolder(cloud.path()));
    // A successful choice also clears the error left by the refused ones.
    EXPECT_FALSE(state.folderError().has_value());
    EXPECT_EQ(state.cloudFolderPath(), QDir::cleanPath(cloud.path()));
    EXPECT_EQ(state.folderState(), DatabaseSettingsState::FolderState::usable);
    // The folder goes away after it was chosen: the pane says so when shown.
    ASSERT_TRUE(QDir(cloud.path()).removeRecursively());
    // The folder's state is checked again here; the removal alone does not notify the state
    // object.
    state.refresh();
    EXPECT_EQ(state.folderState(), DatabaseSettingsState::FolderState::missing);
}

TEST_F(DatabaseTest, SwitchingOnNeedsAUsableFolderAndEveryChangeAsksForARestart)
{
    DatabaseSettingsState state(inputs());
    // With no folder chosen the switch stays off, the reason is given, and neither the stored
    // setting nor the restart notice changes.
    state.setSyncEnabled(true);
    EXPECT_FALSE(state.syncEnabled());
    EXPECT_EQ(state.activationError(), QStringLiteral("Aucun dossier cloud n'a été choisi."));
    EXPECT_FALSE(state.showsRestartNotice());
    EXPECT_FALSE(defaults.contains(StoredSettings::iCloudSyncEnabled.name()));

    state.clearActivationError();
    ASSERT_TRUE(state.chooseCloudFolder(cloud.path()));
    state.setSyncEnabled(true);
    EXPECT_TRUE(state.syncEnabled());
    EXPECT_TRUE(state.showsRestartNotice());
    EXPECT_EQ(defaults.boolValue(StoredSettings::iCloudSyncEnabled.name()), true);
    // Switching off stores an explicit false; the key is not removed.
    state.setSyncEnabled(false);
    EXPECT_EQ(defaults.boolValue(StoredSettings::iCloudSyncEnabled.name()), false);

    DatabaseSettingsState::Inputs degraded = inputs();
    // A degraded store changes the status text by itself, without touching the switch.
    degraded.store.isDegraded = true;
    EXPECT_EQ(DatabaseSettingsState(degraded).syncStatusText(), QStringLiteral("Repli local : relancez l'app pour retenter le cloud"));
}

TEST_F(DatabaseTest, SettingTheStoreAsideMovesOnlyTheStoreOfItsFolder)
{
    // Saving an object puts a real store file in the fixture's folder, so there is something that
    // must survive the steps below.
    addObject(QStringLiteral("a"));
    save();
    QTemporaryDir scratch;
    DatabaseSettingsState::Inputs underTests = inputs();
    underTests.store.isUITesting = true;
    // The state is pointed at an empty scratch folder while the fixture's store lies elsewhere.
    // Setting aside must act on the given folder alone, and then ask for one relaunch.
    underTests.store.storeDirectory = scratch.path();
    DatabaseSettingsState state(underTests);
    EXPECT_TRUE(state.showsUnreadableStore());
    EXPECT_FALSE(state.storeInfo().has_value());
    state.retireUnreadableStore();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("default.store")))); // the real store stays
    EXPECT_EQ(relaunches, 1);

    DatabaseSettingsState::Inputs nowhere = inputs();
    nowhere.store.isStoreInMemory = true;
    // Without a folder there is nothing to move: an error is reported and no relaunch is
    // requested, so the count stays at 1.
    nowhere.store.storeDirectory = std::nullopt;
    DatabaseSettingsState lost(nowhere);
    lost.retireUnreadableStore();
    EXPECT_TRUE(lost.storeRetirementError().has_value());
    EXPECT_EQ(relaunches, 1);

    // Back on the fixture's own folder, the store still has its file size and its one object, so
    // the two attempts above did not disturb it.
    DatabaseSettingsState normal(inputs());
    const auto info = normal.storeInfo();
    ASSERT_TRUE(info.has_value());
    EXPECT_GT(info->size, 0);
    normal.refresh();
    EXPECT_EQ(normal.objectCount(), 1);
}
