#include "Desktop/ApplicationLaunch.h"

#include "Desktop/DesktopEntry.h"

#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace ApplicationLaunch {

namespace {

QString absolutePath(const QString& file)
{
    return QFileInfo(file).absoluteFilePath();
}

QString fileURL(const QString& file)
{
    return QUrl::fromLocalFile(absolutePath(file)).toString(QUrl::FullyEncoded);
}

// One argument with its single-file and informational codes replaced (`file` may be empty
// when the launch has no single file).
QString expandArgument(const QString& argument, const QString& file, const QString& name, const QString& entryPath)
{
    QString out;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        if (argument[i] != QLatin1Char('%') || i + 1 == argument.size()) {
            out += argument[i];
            continue;
        }
        const QChar code = argument[++i];
        switch (code.unicode()) {
        case '%': out += QLatin1Char('%'); break;
        case 'f': case 'F': out += file.isEmpty() ? QString() : absolutePath(file); break;
        case 'u': case 'U': out += file.isEmpty() ? QString() : fileURL(file); break;
        case 'c': out += name; break;
        case 'k': out += entryPath; break;
        default: break; // %i without an icon, deprecated and unknown codes
        }
    }
    return out;
}

bool holdsCode(const QStringList& command, QStringView codes)
{
    for (const QString& argument : command)
        for (qsizetype i = 0; i + 1 < argument.size(); ++i)
            if (argument[i] == QLatin1Char('%')) {
                if (codes.contains(argument[i + 1]))
                    return true;
                ++i; // "%%" is no code
            }
    return false;
}

} // namespace

std::vector<Launch> launches(const QStringList& command, const QStringList& files, const QString& name,
                             const QString& entryPath)
{
    if (command.isEmpty())
        return {};
    const bool listCode = holdsCode(command, u"FU");
    const bool singleCode = !listCode && holdsCode(command, u"fu");
    auto build = [&](const QString& single) {
        QStringList arguments;
        for (qsizetype i = 1; i < command.size(); ++i) {
            const QString& argument = command[i];
            if (argument == QLatin1String("%F") || argument == QLatin1String("%U")) {
                for (const QString& file : files)
                    arguments.append(argument == QLatin1String("%F") ? absolutePath(file) : fileURL(file));
                continue;
            }
            const QString expanded = expandArgument(argument, single, name, entryPath);
            // A code that stood alone and gave nothing leaves no empty argument behind.
            if (expanded.isEmpty() && argument.size() == 2 && argument.startsWith(QLatin1Char('%')))
                continue;
            arguments.append(expanded);
        }
        if (!listCode && !singleCode)
            for (const QString& file : files)
                arguments.append(absolutePath(file));
        return Launch{expandArgument(command.first(), {}, name, entryPath), arguments};
    };
    std::vector<Launch> result;
    if (singleCode && !files.isEmpty()) {
        for (const QString& file : files)
            result.push_back(build(file));
    } else {
        result.push_back(build({}));
    }
    return result;
}

Result<std::vector<Launch>, DesktopEntryError> launchesFor(const QString& applicationPath, const QStringList& files)
{
    if (!applicationPath.endsWith(QLatin1String(".desktop"))) {
        QStringList arguments;
        for (const QString& file : files)
            arguments.append(absolutePath(file));
        return std::vector<Launch>{Launch{applicationPath, arguments}};
    }
    auto entry = DesktopEntry::read(applicationPath);
    if (!entry)
        return fail(entry.error());
    return launches(entry->command, files, entry->name, applicationPath);
}

bool startDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

bool start(const std::vector<Launch>& launches, const Starter& starter)
{
    bool all = !launches.empty();
    for (const Launch& launch : launches)
        all = starter(launch.program, launch.arguments) && all;
    return all;
}

QString displayName(const QString& applicationPath)
{
    if (applicationPath.endsWith(QLatin1String(".desktop")))
        if (auto entry = DesktopEntry::read(applicationPath); entry && !entry->name.isEmpty())
            return entry->name;
    return QFileInfo(applicationPath).fileName();
}

} // namespace ApplicationLaunch
