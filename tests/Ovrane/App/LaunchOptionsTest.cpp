/*
 * Checks the command line at two levels: LaunchOptions::parse on lists of arguments, then the
 * built executable run as a separate process for its output and exit code. The first settles which
 * action a list leads to, the second that help, version and a wrong option end the program without
 * a display.
 */
#include "App/LaunchOptions.h"

#include <QProcess>

#include <gtest/gtest.h>

TEST(LaunchOptions, HelpVersionBackgroundAndUnknownOptions)
{
    using A = LaunchOptions::Action;
    // The lists leave out the program's name. "-platform" takes the argument after it, and "--"
    // ends the options: "-x.stl" is an error by itself but a file after "--", where "--help" no
    // longer asks for help either.
    const std::tuple<QStringList, A, bool> cases[] = {
        {{}, A::run, false},
        {{QStringLiteral("cube.stl"), QStringLiteral("ovrane://object/A")}, A::run, false},
        {{QStringLiteral("--background"), QStringLiteral("-ui-testing")}, A::run, true},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--relaunch")}, A::run, false},
        {{QStringLiteral("-style=fusion"), QStringLiteral("-reverse")}, A::run, false},
        {{QStringLiteral("--"), QStringLiteral("--help"), QStringLiteral("-x.stl")}, A::run, false},
        {{QStringLiteral("cube.stl"), QStringLiteral("--help")}, A::help, false},
        {{QStringLiteral("-h")}, A::help, false},
        {{QStringLiteral("--version")}, A::version, false},
        {{QStringLiteral("--frobnicate"), QStringLiteral("cube.stl")}, A::usageError, false},
        {{QStringLiteral("-x.stl")}, A::usageError, false},
    };
    for (const auto& [arguments, action, background] : cases) {
        const LaunchOptions options = LaunchOptions::parse(arguments);
        // The joined arguments tell which row failed.
        EXPECT_EQ(options.action, action) << arguments.join(' ').toStdString();
        EXPECT_EQ(options.background, background) << arguments.join(' ').toStdString();
    }
    EXPECT_EQ(LaunchOptions::parse({QStringLiteral("--frobnicate")}).unknownOption, QStringLiteral("--frobnicate"));
}

TEST(LaunchOptions, TheProgramPrintsAndEndsWithoutADisplay)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too, since an offscreen platform set there would let a program that
    // needs a display pass.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    const auto run = [&](const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(OVRANE_EXECUTABLE), arguments);
        EXPECT_TRUE(process.waitForFinished(20000));
        return std::tuple{process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
    };
    const auto [helpCode, help, helpErrors] = run({QStringLiteral("--help")});
    EXPECT_EQ(helpCode, 0);
    EXPECT_TRUE(help.contains("ovrane-cli --help")) << help.constData();
    const auto [versionCode, version, versionErrors] = run({QStringLiteral("--version")});
    EXPECT_EQ(versionCode, 0);
    EXPECT_TRUE(version.startsWith("Ovrane ")) << version.constData();
    const auto [unknownCode, unknownOut, unknown] = run({QStringLiteral("--frobnicate"), QStringLiteral("cube.stl")});
    // A wrong option gives code 2 and speaks only on standard error, so a script reading the
    // output gets nothing.
    EXPECT_EQ(unknownCode, 2);
    EXPECT_TRUE(unknownOut.isEmpty());
    EXPECT_TRUE(unknown.contains("--frobnicate")) << unknown.constData();
}
