#pragma once

#include "Core/Result.h"
#include "Desktop/DesktopEntryError.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Opening files with an application the user chose: a desktop entry ("*.desktop") or an
// executable. Programs start detached with an argument list, never through a shell, and every
// file is handed over as one whole argument of its own (an absolute path, or a file: URL), so
// no file name can add an argument, an option or a command.
namespace ApplicationLaunch {

struct Launch {
    QString program;
    QStringList arguments;

    friend bool operator==(const Launch&, const Launch&) = default;
};

// Starts a program; answers whether it started.
using Starter = std::function<bool(const QString& program, const QStringList& arguments)>;

// The launches that open `files` with a desktop entry's command (`DesktopEntry::command`):
// %F and %U (standing alone) become one argument per file (paths, file: URLs); %f and %u become
// the file, one launch per file; %c the entry's name, %k its path, %% a percent sign; %i and
// the deprecated codes go. A command without a file code gets the files appended, one argument
// each. Paths are made absolute, so none starts with "-". When the entry runs a shell script
// (`sh -c "… %f"`), codes inside the script become text quoted for the place they stand in it,
// so the shell reads them back as the very names; where that place cannot be known for sure
// (inside a command substitution, a here-document …), or %F/%U stand inside quotes, there are
// no launches: the entry is refused.
std::vector<Launch> launches(const QStringList& command, const QStringList& files, const QString& name = {},
                             const QString& entryPath = {});

// The launches for the application at `applicationPath`: its desktop entry's command when the
// path ends in ".desktop", else the executable itself with the files as arguments. An entry
// whose command gives no launch fails with invalidCommand.
Result<std::vector<Launch>, DesktopEntryError> launchesFor(const QString& applicationPath, const QStringList& files);

// QProcess::startDetached with the program and the arguments as they are.
bool startDetached(const QString& program, const QStringList& arguments);

// Starts every launch; answers whether all started.
bool start(const std::vector<Launch>& launches, const Starter& starter = startDetached);

// The name to show for an application: the desktop entry's Name, else the file's name.
QString displayName(const QString& applicationPath);

} // namespace ApplicationLaunch
