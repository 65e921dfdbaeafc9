/*
 * Restarts the application through a detached shell script that outlives it. The script is started
 * first and the process quits after; the script waits for that process to disappear, then runs the
 * same executable again with the kept arguments.
 */
#include "App/AppRelaunch.h"

#include "App/LaunchOptions.h"
#include "Logging/Log.h"
#include "Preferences/UITestingDetection.h"

#include <QApplication>
#include <QProcess>

namespace AppRelaunch {

// $1 is the process to wait for and $2 the program; "shift 2" leaves only the kept arguments in
// "$@". "kill -0" sends no signal, it only tests that the process exists. The wait is bounded: 1
// second plus 100 rounds of 0.2 makes about 21 seconds, after which the program is started
// regardless.
QString script()
{
    return QStringLiteral("/bin/sleep 1\n"
                          "i=0\n"
                          "while [ \"$i\" -lt 100 ]; do\n"
                          "    kill -0 \"$1\" 2>/dev/null || break\n"
                          "    /bin/sleep 0.2\n"
                          "    i=$((i + 1))\n"
                          "done\n"
                          "program=$2\n"
                          "shift 2\n"
                          "exec \"$program\" --relaunch \"$@\"");
}

QStringList shellArguments(qint64 processIdentifier, const QString& executable, const QStringList& kept)
{
    // After "-c" and the script, the next argument becomes $0, so "sh" fills that place and the
    // process number lands in $1. Paths with spaces need no quoting, as each argument is passed
    // separately.
    return QStringList{QStringLiteral("-c"), script(), QStringLiteral("sh"), QString::number(processIdentifier), executable} + kept;
}

QStringList keptArguments(bool isUITesting, const std::optional<QString>& scratchDirectory)
{
    if (!isUITesting)
        return {};
    QStringList kept{QString::fromLatin1(UITestingDetection::launchArgument)};
    if (scratchDirectory)
        kept.append(QLatin1String(LaunchOptions::scratchArgument) + QLatin1Char('=') + *scratchDirectory);
    return kept;
}

bool start(qint64 processIdentifier, const QString& executable, const QStringList& kept)
{
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments(shellArguments(processIdentifier, executable, kept));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // True means only that the shell was started, not that the program came back.
    return process.startDetached();
}

void relaunchApplication(const QStringList& kept, const std::function<void()>& quit)
{
    // On failure the application keeps running, since quitting would leave nothing to start it
    // again.
    if (!start(QCoreApplication::applicationPid(), QCoreApplication::applicationFilePath(), kept)) {
        OVRANE_LOG_WARNING("app") << "the relaunch script could not be started";
        QApplication::beep();
        return;
    }
    quit();
}

} // namespace AppRelaunch
