#include "App/AppRelaunch.h"

#include "Logging/Log.h"

#include <QApplication>
#include <QProcess>

namespace AppRelaunch {

QString script()
{
    return QStringLiteral("/bin/sleep 1\n"
                          "i=0\n"
                          "while [ \"$i\" -lt 100 ]; do\n"
                          "    kill -0 \"$1\" 2>/dev/null || break\n"
                          "    /bin/sleep 0.2\n"
                          "    i=$((i + 1))\n"
                          "done\n"
                          "exec \"$2\" --relaunch");
}

QStringList shellArguments(qint64 processIdentifier, const QString& executable)
{
    return {QStringLiteral("-c"), script(), QStringLiteral("sh"), QString::number(processIdentifier), executable};
}

bool start(qint64 processIdentifier, const QString& executable)
{
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments(shellArguments(processIdentifier, executable));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

void relaunchApplication(const std::function<void()>& quit)
{
    if (!start(QCoreApplication::applicationPid(), QCoreApplication::applicationFilePath())) {
        OVRANE_LOG_WARNING("app") << "the relaunch script could not be started";
        QApplication::beep();
        return;
    }
    quit();
}

} // namespace AppRelaunch
