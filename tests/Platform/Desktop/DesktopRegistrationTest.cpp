// The registration scripts/run.sh makes for the current user: every command the desktop is
// given names a program of the build, wherever the build lies, and the desktop's search can
// start Ovrane.
#include "Desktop/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void writeProgram(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(DesktopRegistration, EveryCommandNamesAProgramOfTheBuild)
{
    QTemporaryDir home;
    // A build folder whose path needs quoting.
    const QString bin = home.filePath(QStringLiteral("mes \"builds\" $HOME's/bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString ovrane = bin + QStringLiteral("/ovrane");
    const QString cli = bin + QStringLiteral("/ovrane-cli");
    writeProgram(ovrane);
    writeProgram(cli);
    const QString data = home.filePath(QStringLiteral("data"));

    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    script.setProcessEnvironment(environment);
    script.start(QStringLiteral("bash"), {QStringLiteral(OVRANE_TEST_SOURCE_DIR "/../../../scripts/register-desktop.sh"), ovrane});
    ASSERT_TRUE(script.waitForFinished(60000));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();

    // The entry and each of its actions: split as the desktop splits Exec.
    const QByteArray entry = contents(data + QStringLiteral("/applications/ovrane.desktop"));
    ASSERT_FALSE(entry.isEmpty());
    QStringList programs;
    int actions = 0;
    for (const QByteArray& line : entry.split('\n')) {
        if (line.startsWith("[Desktop Action "))
            ++actions;
        if (!line.startsWith("Exec="))
            continue;
        const auto command = DesktopEntry::splitCommand(QString::fromUtf8(line.mid(5)));
        ASSERT_TRUE(command) << line.toStdString();
        programs.append(command->first());
    }
    EXPECT_EQ(actions, 3);
    EXPECT_EQ(programs, (QStringList{ovrane, cli, cli, cli}));

    // The session bus starts Ovrane in the background for the desktop's search; KRunner finds
    // its runner.
    const QByteArray service = contents(data + QStringLiteral("/dbus-1/services/fr.ovrane.Ovrane.SearchProvider.service"));
    EXPECT_TRUE(service.contains("Name=fr.ovrane.Ovrane.SearchProvider\n")) << service.toStdString();
    QProcess split;
    split.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("eval \"set -- $1\"; printf '%s\\n' \"$@\""), QStringLiteral("sh"),
                                       QString::fromUtf8(service.mid(service.indexOf("Exec=") + 5).split('\n').first())});
    ASSERT_TRUE(split.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(split.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{ovrane, QStringLiteral("--background")}));
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("/krunner/dbusplugins/ovrane-krunner.desktop")));
}
