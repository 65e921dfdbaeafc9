/*
 * Exercises the settings store against real files, then the standard folders it sits in. Two
 * suites show that a write stays in its own file and is signalled, and a second object on one
 * suite shows that types outlive the first.
 */
#include "Defaults/UserDefaults.h"
#include "Paths/StandardPaths.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(UserDefaults, SuitesAreSeparateFilesInTheConfigFolder)
{
    UserDefaults standard;
    UserDefaults uiTesting(QStringLiteral("OvraneUITests"));
    EXPECT_EQ(standard.filePath(), StandardPaths::configDirectory() + "/Ovrane.conf");
    EXPECT_EQ(uiTesting.filePath(), StandardPaths::configDirectory() + "/OvraneUITests.conf");

    QSignalSpy changed(&uiTesting, &UserDefaults::valueChanged);
    uiTesting.setValue("ovrane.icloudSyncEnabled", true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(uiTesting.contains("ovrane.icloudSyncEnabled"));
    EXPECT_FALSE(standard.contains("ovrane.icloudSyncEnabled"));

    uiTesting.clear();
    EXPECT_FALSE(uiTesting.contains("ovrane.icloudSyncEnabled"));
}

TEST(UserDefaults, TypedReadsSurviveTheFile)
{
    {
        UserDefaults defaults(QStringLiteral("Typed"));
        defaults.setValue("flag", false);
        defaults.setValue("text", "true-ish");
        defaults.setValue("ratio", 0.25);
    }
    // The first object is gone by now, so these reads depend on what it left in the file.
    UserDefaults reread(QStringLiteral("Typed"));
    EXPECT_EQ(reread.boolValue("flag"), false);
    EXPECT_EQ(reread.boolValue("text"), std::nullopt) << "a string is not a Boolean";
    EXPECT_EQ(reread.boolValue("absent"), std::nullopt);
    EXPECT_EQ(reread.stringValue("text"), QString("true-ish"));
    EXPECT_EQ(reread.doubleValue("ratio"), 0.25);
}

TEST(StandardPaths, FoldersFollowTheXdgVariables)
{
    // The variables have to be set in the test's environment: an unset one reads as empty here,
    // and the expected path would shrink to "/Ovrane".
    EXPECT_EQ(StandardPaths::dataDirectory(), qEnvironmentVariable("XDG_DATA_HOME") + "/Ovrane");
    EXPECT_EQ(StandardPaths::cacheDirectory(), qEnvironmentVariable("XDG_CACHE_HOME") + "/Ovrane");
    EXPECT_TRUE(StandardPaths::ensureDirectory(StandardPaths::dataDirectory()));
}
