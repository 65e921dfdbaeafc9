#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Restarts the application: a detached shell waits one second, then checks every 0.2 s, at
// most 100 times, whether the old process is gone, and starts the executable again with
// "--relaunch" (which makes the new process wait for the old one's single-instance lock) and
// the arguments that keep the run's mode: a run under UI tests comes back under UI tests, in
// its scratch folder, and never as a normal instance on the user's store. The process number,
// the executable and the arguments reach the script only as its positional parameters.
namespace AppRelaunch {

inline constexpr const char* relaunchArgument = "--relaunch";

QString script();
// The arguments of /bin/sh: "-c", the script, "sh", the process number, the executable, then
// the arguments kept.
QStringList shellArguments(qint64 processIdentifier, const QString& executable, const QStringList& kept = {});
// What a relaunch keeps of this run: "-ui-testing" and its scratch folder under UI tests,
// nothing otherwise.
QStringList keptArguments(bool isUITesting, const std::optional<QString>& scratchDirectory);
// Starts the script for `processIdentifier` and `executable` (output to the null device).
bool start(qint64 processIdentifier, const QString& executable, const QStringList& kept = {});
// Starts it for this process with the arguments kept; on success calls `quit` (which saves on
// the way out), else beeps and the application keeps running.
void relaunchApplication(const QStringList& kept, const std::function<void()>& quit);

} // namespace AppRelaunch
