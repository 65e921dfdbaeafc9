#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Restarts the application: a detached shell waits one second, then checks every 0.2 s, at
// most 100 times, whether the old process is gone, and starts the executable again with
// "--relaunch" (which makes the new process wait for the old one's single-instance lock). The
// process number and the executable reach the script only as its positional parameters.
namespace AppRelaunch {

inline constexpr const char* relaunchArgument = "--relaunch";

QString script();
// The arguments of /bin/sh: "-c", the script, "sh", the process number, the executable.
QStringList shellArguments(qint64 processIdentifier, const QString& executable);
// Starts the script for `processIdentifier` and `executable` (output to the null device).
bool start(qint64 processIdentifier, const QString& executable);
// Starts it for this process; on success calls `quit` (which saves on the way out), else
// beeps and the application keeps running.
void relaunchApplication(const std::function<void()>& quit);

} // namespace AppRelaunch
