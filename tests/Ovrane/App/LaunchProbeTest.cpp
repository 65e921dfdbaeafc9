#include "App/LaunchProbe.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

// Written and read in a locale whose decimal separator is a comma, as a French session gives
// both programs (the application object takes the session's locale).
TEST(LaunchProbe, FiguresCrossInOneFormWhateverTheLocaleAndAnUnreadableOneIsAnError)
{
    if (!TestSupport::withCLocale("fr_FR.UTF-8", [] {
            const QByteArray output = LaunchProbe::momentLine("shown", 1734000000123456789) + "gap 1734000000200000000 17.0\n"
                                      + LaunchProbe::momentLine("ready", 1734000000900000000) + LaunchProbe::stallLine(1352.94);
            EXPECT_TRUE(output.contains("stall 1352.9\n")) << output.toStdString();
            const auto report = LaunchProbe::readReport(output);
            ASSERT_TRUE(report) << report.error().toStdString();
            EXPECT_EQ(report->shown, 1734000000123456789);
            EXPECT_EQ(report->ready, 1734000000900000000);
            ASSERT_TRUE(report->stallMs);
            EXPECT_DOUBLE_EQ(*report->stallMs, 1352.9);

            // Nothing reported is absent, never zero.
            const auto silent = LaunchProbe::readReport("shown 12\n");
            ASSERT_TRUE(silent);
            EXPECT_FALSE(silent->stallMs);
            EXPECT_FALSE(silent->ready);

            for (const char* unreadable : {"stall 1352,9\n", "stall \n", "stall -1.0\n", "stall nan\n", "shown 12ms\n", "ready\n"})
                EXPECT_FALSE(LaunchProbe::readReport(QByteArray("shown 12\n") + unreadable)) << unreadable;
        }))
        GTEST_SKIP() << "no fr_FR.UTF-8 locale on this machine";
}
