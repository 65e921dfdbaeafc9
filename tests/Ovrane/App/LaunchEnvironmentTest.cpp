/*
 * Checks how a start's arguments and folders decide where the application keeps its data. Each
 * test builds a LaunchEnvironment from options() and asks it for its parts: under -ui-testing a
 * memory store, separate preferences and a scratch folder, otherwise the standard preferences and
 * a store in the data folder. The scratch folder is also followed through a relaunch, with the
 * arguments AppRelaunch makes, and through a failure to create it. The standard preferences are
 * shared by the whole process, so the test that writes to them removes its value again.
 */
#include "App/AppRelaunch.h"
#include "App/LaunchEnvironment.h"
#include "Defaults/UserDefaults.h"
#include "FileAccess/DeviceFileAccess.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Shared/CatalogUndo.h"
#include "Store/Object3D.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

LaunchEnvironment::Options options(const QStringList& arguments, const QString& dataDirectory, const QString& temporary = {})
{
    // The process environment is empty, so variables set on the machine that runs the tests can't
    // change a result.
    return {arguments, QProcessEnvironment(), dataDirectory, temporary};
}

} // namespace

TEST(LaunchEnvironment, UITestsGetAnEmptyMemoryCatalogueAndTheirOwnClearedPreferences)
{
    QTemporaryDir data;
    QTemporaryDir temporary;
    // The user's own preference and a value left by an earlier test run.
    UserDefaults::standard().setValue(QStringLiteral("ovrane.appearance"), QStringLiteral("dark"));
    UserDefaults::standard().sync();
    {
        // This name has to be the one used under UI tests, or finding the pane absent below would
        // prove nothing. The scope ends this object before the environment is built.
        UserDefaults leftover(QStringLiteral("fr.ovrane.Ovrane.ui-testing"));
        leftover.setValue(QStringLiteral("settings.selectedPane"), QStringLiteral("tags"));
    }

    LaunchEnvironment environment(options({QStringLiteral("ovrane"), QStringLiteral("-ui-testing")}, data.path(), temporary.path()));
    ASSERT_TRUE(environment.isUITesting());
    UserDefaults& defaults = environment.appDefaults();
    EXPECT_NE(&defaults, &UserDefaults::standard());
    EXPECT_FALSE(defaults.contains(QStringLiteral("settings.selectedPane")));
    EXPECT_FALSE(defaults.contains(QStringLiteral("ovrane.appearance"))); // never the user's
    defaults.setValue(QStringLiteral("ovrane.appearance"), QStringLiteral("light"));
    // The write above went to the tests' own preferences: "light" there, still "dark" here.
    EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("ovrane.appearance")), QStringLiteral("dark"));
    UserDefaults::standard().remove(QStringLiteral("ovrane.appearance"));

    EXPECT_EQ(environment.storeModeProbe(), CloudStorageMode::memory);
    EXPECT_EQ(environment.sharedBackupCoordinator(), nullptr);
    EXPECT_EQ(environment.dataController(), nullptr);
    EXPECT_EQ(environment.sharedModelContainer().mainContext().fetchCount<Object3D>().value(), 0);
    EXPECT_FALSE(environment.sharedDeviceFileAccess().fileURL().has_value());
    // Looked for once the container has been asked for and queried, when a store on disk would
    // already have left its file.
    EXPECT_FALSE(QFile::exists(QDir(data.path()).filePath(QStringLiteral("default.store"))));

    const std::optional<QString> scratch = environment.uiTestingScratchDirectory();
    ASSERT_TRUE(scratch.has_value());
    EXPECT_TRUE(QDir(*scratch).exists());
    EXPECT_TRUE(QDir(*scratch).dirName().startsWith(QStringLiteral("OvraneUITests-")));
    EXPECT_EQ(environment.uiTestingScratchDirectory(), scratch); // made once
    EXPECT_TRUE(environment.scratchDirectoryError().isEmpty());
}

// A run relaunched under UI tests takes up its scratch folder again; anything but one of ours
// in the temporary folder gets a new one.
TEST(LaunchEnvironment, ARelaunchedUITestRunKeepsItsScratchFolder)
{
    QTemporaryDir data;
    QTemporaryDir temporary;
    const QString kept = QDir(temporary.path()).filePath(QStringLiteral("OvraneUITests-KEPT"));
    ASSERT_TRUE(QDir().mkpath(kept));
    QTemporaryDir elsewhere;
    const QString foreign = QDir(elsewhere.path()).filePath(QStringLiteral("OvraneUITests-ELSEWHERE"));
    ASSERT_TRUE(QDir().mkpath(foreign));
    // Each call builds an environment of its own, as a new start would, so a folder can only be
    // kept through the arguments.
    const auto scratchOf = [&](const QStringList& arguments) {
        LaunchEnvironment environment(options(arguments, data.path(), temporary.path()));
        return environment.uiTestingScratchDirectory();
    };
    // The arguments come from keptArguments() rather than being spelled out, so what a relaunch
    // writes and what a start reads must agree.
    const QStringList relaunched = QStringList{QStringLiteral("ovrane"), QStringLiteral("--relaunch")}
                                   + AppRelaunch::keptArguments(true, kept);
    EXPECT_EQ(scratchOf(relaunched), kept);
    // Each path breaks one condition: the right prefix in another folder, the wrong name in the
    // right folder, and a fitting name for a folder that doesn't exist.
    for (const QString& refused : {foreign, QDir(temporary.path()).filePath(QStringLiteral("autre")), QDir(temporary.path()).filePath(QStringLiteral("OvraneUITests-ABSENT"))}) {
        const std::optional<QString> made = scratchOf({QStringLiteral("-ui-testing"), QStringLiteral("--ui-testing-scratch=") + refused});
        ASSERT_TRUE(made);
        EXPECT_NE(*made, refused);
        // absolutePath() is the parent of the new folder, so it must lie directly in the temporary
        // folder.
        EXPECT_EQ(QFileInfo(*made).absolutePath(), QFileInfo(temporary.path()).absoluteFilePath());
    }
    // Outside UI tests a relaunch keeps nothing and has no scratch folder.
    EXPECT_TRUE(AppRelaunch::keptArguments(false, std::nullopt).isEmpty());
    // The kept folder is valid, yet without -ui-testing the option has no effect.
    EXPECT_FALSE(scratchOf({QStringLiteral("--ui-testing-scratch=") + kept}));
}

TEST(LaunchEnvironment, AScratchFolderThatCannotBeMadeIsReported)
{
    QTemporaryDir temporary;
    // A plain file stands where the temporary folder should be. No folder can be made beneath it,
    // even by root, whom missing write permission wouldn't stop.
    const QString blocker = QDir(temporary.path()).filePath(QStringLiteral("not-a-folder"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    LaunchEnvironment environment(options({QStringLiteral("-ui-testing")}, {}, blocker));
    // A path is returned even on failure, so only scratchDirectoryError() tells the two cases
    // apart.
    ASSERT_TRUE(environment.uiTestingScratchDirectory().has_value());
    EXPECT_FALSE(environment.scratchDirectoryError().isEmpty());
}

TEST(LaunchEnvironment, ANormalStartOpensTheStoreInTheDataFolder)
{
    QTemporaryDir data;
    LaunchEnvironment environment(options({QStringLiteral("ovrane")}, data.path()));
    EXPECT_FALSE(environment.isUITesting());
    EXPECT_EQ(&environment.appDefaults(), &UserDefaults::standard());
    EXPECT_EQ(environment.storeModeProbe(), CloudStorageMode::local);
    EXPECT_TRUE(QFile::exists(QDir(data.path()).filePath(QStringLiteral("default.store"))));
    EXPECT_EQ(environment.sharedDeviceFileAccess().fileURL(), QDir(data.path()).filePath(QStringLiteral("DeviceFileAccess.plist")));
    // Two calls must give the same object, or each caller would have an undo history of its own.
    EXPECT_EQ(&environment.sharedCatalogUndo(), &environment.sharedCatalogUndo());
    EXPECT_EQ(environment.sharedCatalogUndo().manager().undoLimit(), 50);
    EXPECT_FALSE(environment.uiTestingScratchDirectory().has_value());
}
