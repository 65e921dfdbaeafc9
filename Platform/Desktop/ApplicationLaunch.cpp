#include "Desktop/ApplicationLaunch.h"

#include "Desktop/DesktopEntry.h"

#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <optional>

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

// Shells whose "-c" argument is a script: codes inside it are quoted for the shell.
bool isShell(const QString& program)
{
    static const QStringList shells{QStringLiteral("sh"),  QStringLiteral("bash"), QStringLiteral("dash"),
                                    QStringLiteral("zsh"), QStringLiteral("ksh"),  QStringLiteral("mksh"),
                                    QStringLiteral("ash"), QStringLiteral("yash"), QStringLiteral("posh")};
    return shells.contains(QFileInfo(program).fileName());
}

// The index of the argument a shell runs as its script (`sh -c "…"`, `env A=1 bash -lc "…"`),
// or -1 when the command does not run one.
qsizetype shellScriptIndex(const QStringList& command)
{
    qsizetype i = 0;
    if (!command.isEmpty() && QFileInfo(command.first()).fileName() == QLatin1String("env"))
        for (++i; i < command.size() && (command[i].contains(QLatin1Char('=')) || command[i].startsWith(QLatin1Char('-')));)
            ++i;
    if (i >= command.size() || !isShell(command[i]))
        return -1;
    bool script = false;
    for (++i; i < command.size(); ++i) {
        const QString& argument = command[i];
        if (argument == QLatin1String("--") || !argument.startsWith(QLatin1Char('-')) || argument.size() < 2)
            return script ? i + (argument == QLatin1String("--") ? 1 : 0) : -1;
        if (!argument.startsWith(QLatin1String("--")) && argument.mid(1).contains(QLatin1Char('c')))
            script = true;
    }
    return -1;
}

QString singleQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Where a code stands in a shell script: outside quotes, inside '…' or inside "…".
enum class ShellContext { plain, singleQuoted, doubleQuoted };

// A value written into a shell script so that the shell reads it back as that very text in the
// place it stands. Inside '…' the quote is closed and reopened around an escaped one; inside "…"
// the four characters the shell still interprets are escaped; outside quotes the value is
// single-quoted.
QString shellText(const QString& value, ShellContext context)
{
    switch (context) {
    case ShellContext::plain: return singleQuoted(value);
    case ShellContext::singleQuoted: {
        QString quoted = value;
        return quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    }
    case ShellContext::doubleQuoted: {
        QString quoted;
        for (const QChar c : value) {
            if (c == u'\\' || c == u'"' || c == u'$' || c == u'`')
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        return quoted;
    }
    }
    return {};
}

// A shell script with its codes replaced by text the shell reads back as the files, names and
// paths themselves, or nothing when a code stands where the quoting cannot be known for sure
// (after a command substitution, a parameter expansion, a here-document or $'…'), or a list
// code stands inside quotes: such an entry is refused rather than guessed at.
std::optional<QString> expandShellScript(const QString& script, const QString& file, const QStringList& files,
                                         const QString& name, const QString& entryPath)
{
    QString out;
    ShellContext context = ShellContext::plain;
    bool uncertain = false;
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script[i];
        const QChar next = i + 1 < script.size() ? script[i + 1] : QChar();
        if (c == u'%' && !next.isNull()) {
            ++i;
            if (next == u'%') {
                out += c;
                continue;
            }
            QStringList values;
            bool list = false;
            switch (next.unicode()) {
            case 'f': if (!file.isEmpty()) values = {absolutePath(file)}; break;
            case 'u': if (!file.isEmpty()) values = {fileURL(file)}; break;
            case 'F': list = true; for (const QString& f : files) values.append(absolutePath(f)); break;
            case 'U': list = true; for (const QString& f : files) values.append(fileURL(f)); break;
            case 'c': values = {name}; break;
            case 'k': values = {entryPath}; break;
            default: continue; // %i without an icon, deprecated and unknown codes
            }
            if (values.isEmpty())
                continue;
            if (uncertain || (list && context != ShellContext::plain))
                return std::nullopt;
            for (qsizetype v = 0; v < values.size(); ++v)
                out += (v ? QStringLiteral(" ") : QString()) + shellText(values[v], context);
            continue;
        }
        out += c;
        switch (context) {
        case ShellContext::plain:
            if (c == u'\\' && !next.isNull()) {
                out += next;
                ++i;
            } else if (c == u'\'') {
                context = ShellContext::singleQuoted;
            } else if (c == u'"') {
                context = ShellContext::doubleQuoted;
            } else if (c == u'`' || (c == u'$' && (next == u'(' || next == u'{' || next == u'\'')) || (c == u'<' && next == u'<')) {
                uncertain = true;
            }
            break;
        case ShellContext::singleQuoted:
            if (c == u'\'')
                context = ShellContext::plain;
            break;
        case ShellContext::doubleQuoted:
            if (c == u'\\' && !next.isNull()) {
                out += next;
                ++i;
            } else if (c == u'"') {
                context = ShellContext::plain;
            } else if (c == u'`' || (c == u'$' && (next == u'(' || next == u'{'))) {
                uncertain = true;
            }
            break;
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
    const qsizetype script = shellScriptIndex(command);
    bool refused = false;
    auto build = [&](const QString& single) {
        QStringList arguments;
        for (qsizetype i = 1; i < command.size(); ++i) {
            const QString& argument = command[i];
            if (i == script) {
                const std::optional<QString> expanded = expandShellScript(argument, single, files, name, entryPath);
                refused = refused || !expanded;
                arguments.append(expanded.value_or(QString()));
                continue;
            }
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
    if (refused)
        return {};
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
    std::vector<Launch> result = launches(entry->command, files, entry->name, applicationPath);
    if (result.empty())
        return fail(DesktopEntryError(DesktopEntryError::Kind::invalidCommand));
    return result;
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
