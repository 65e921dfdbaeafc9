#include "Desktop/ApplicationLaunch.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// Runs a launch to its end in `folder` (no detaching: the test reads what it wrote).
void run(const ApplicationLaunch::Launch& launch, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(launch.program, launch.arguments);
    ASSERT_TRUE(process.waitForFinished(10000)) << launch.arguments.join(' ').toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

} // namespace

// A desktop entry that wraps its command in a shell gets every name back as that very text,
// whatever the name holds and wherever the code stands in the script; nothing in a name runs.
TEST(ApplicationLaunch, ShellScriptsReadHostileNamesBackAsText)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    const QStringList names{QStringLiteral("x$(touch PWNED).stl"), QStringLiteral("`touch PWNED`.stl"),
                            QStringLiteral("a; touch PWNED.stl"),  QStringLiteral("q\"u'o\\te $HOME.stl"),
                            QStringLiteral("it's'\\''.stl"),       QStringLiteral("new\nline | touch PWNED.stl"),
                            QStringLiteral("-rf %f.stl"),          QStringLiteral("a b\t&& touch PWNED.stl")};
    struct Case {
        QStringList command;
        QString prefix; // what the script writes before the name
        bool url = false;
    };
    const std::vector<Case> cases{
        {{"sh", "-c", "printf %%s %f > \"$0\"", out}, {}},
        {{"sh", "-c", "printf %%s \"%f\" > \"$0\"", out}, {}},
        {{"sh", "-c", "printf %%s '%f' > \"$0\"", out}, {}},
        {{"sh", "-c", "printf %%s --file=%f > \"$0\"", out}, "--file="},
        {{"sh", "-c", "printf %%s \"name: %f\" > \"$0\"", out}, "name: "},
        {{"sh", "-c", "printf %%s 'name: %f' > \"$0\"", out}, "name: "},
        {{"/usr/bin/env", "LC_ALL=C", "sh", "-ec", "printf %%s %F > \"$0\"", out}, {}},
        {{"bash", "--norc", "-c", "printf %%s \"%u\" > \"$0\"", out}, {}, true},
    };
    for (const QString& name : names) {
        const QString file = dir.filePath(name);
        for (const Case& k : cases) {
            SCOPED_TRACE((name + QStringLiteral(" with ") + k.command.join(' ')).toStdString());
            QFile::remove(out);
            const auto launches = ApplicationLaunch::launches(k.command, {file});
            ASSERT_EQ(launches.size(), 1u);
            run(launches.front(), dir.path());
            const QString expected = k.prefix + (k.url ? QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) : file);
            EXPECT_EQ(QString::fromUtf8(TestSupport::readFile(out)), expected);
            EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("PWNED"))));
        }
    }
    // Several files through %F outside quotes: one word each.
    const QStringList files{dir.filePath(names[0]), dir.filePath(names[3])};
    const auto launches = ApplicationLaunch::launches({"sh", "-c", "printf '%%s|' %F > \"$0\"", out}, files);
    ASSERT_EQ(launches.size(), 1u);
    run(launches.front(), dir.path());
    EXPECT_EQ(QString::fromUtf8(TestSupport::readFile(out)), files.join('|') + '|');
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("PWNED"))));
}

// Where the quoting around a code cannot be known for sure, the entry is refused.
TEST(ApplicationLaunch, ShellScriptsWithCodesOfUnsureQuotingAreRefused)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("x$(touch PWNED).stl"));
    for (const char* script : {"slicer \"$(echo %f)\"", "slicer `echo %f`", "slicer ${X:-%f}", "slicer \"%F\"",
                               "slicer $'%f'", "cat <<EOF\n%f\nEOF"}) {
        SCOPED_TRACE(script);
        EXPECT_TRUE(ApplicationLaunch::launches({"sh", "-c", script}, {file}).empty());
    }
    // The same codes outside a shell script are whole arguments, as ever; a shell's positional
    // arguments are no script.
    EXPECT_EQ(ApplicationLaunch::launches({"slicer", "`echo %f`"}, {file}).size(), 1u);
    EXPECT_EQ(ApplicationLaunch::launches({"sh", "/opt/run.sh", "$(%f)"}, {file}).front().arguments,
              (QStringList{"/opt/run.sh", "$(" + file + ")"}));

    const QString entry = dir.filePath(QStringLiteral("slicer.desktop"));
    TestSupport::writeFile(entry, "[Desktop Entry]\nType=Application\nName=S\nExec=sh -c \"slicer \\\\`echo %f\\\\`\"\n");
    const auto refused = ApplicationLaunch::launchesFor(entry, {file});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), DesktopEntryError::Kind::invalidCommand);
}
