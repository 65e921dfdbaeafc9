/*
 * Turns the bytes of a desktop entry into a name and an argument list. Reading caps the size and
 * hands the bytes to the parser, which gathers the raw keys of the main group in a map, checks
 * that they describe an application and only then unescapes the values it uses. The command goes
 * through two layers, string escapes first and quoting second. The first failure ends the work
 * with its error kind, so a returned entry has a non-empty program as its first argument.
 */
#include "Desktop/DesktopEntry.h"

#include <QFile>
#include <QHash>
#include <QLocale>

namespace {

// The key file's escapes of string values: \s \n \t \r \\ (others kept as written).
QString unescapeValue(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash that ends the value has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        default:
            out += c;
            out += next;
        }
    }
    return out;
}

} // namespace

Result<QStringList, DesktopEntryError> DesktopEntry::splitCommand(const QString& exec)
{
    // Escapes are resolved before quotes, so a backslash meant for the quoting is doubled in the
    // file: "a\\$b" becomes "a\$b" here and ends as the argument a$b.
    const QString command = unescapeValue(exec);
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < command.size()
                       && QStringLiteral("\"`$\\").contains(command[i + 1])) {
                current += command[++i];
            } else {
                current += c;
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inArgument) {
                arguments.append(current);
                current.clear();
                inArgument = false;
            }
            continue;
        }
        // Set by an opening quote as well as by a plain character, so "" yields an empty argument
        // rather than none.
        inArgument = true;
        if (c == QLatin1Char('"'))
            quoted = true;
        else
            current += c;
    }
    if (quoted)
        return fail(DesktopEntryError(DesktopEntryError::Kind::invalidCommand));
    if (inArgument)
        arguments.append(current);
    // An empty program is refused too: "" file splits into two arguments but names nothing to
    // start.
    if (arguments.isEmpty() || arguments.first().isEmpty())
        return fail(DesktopEntryError(DesktopEntryError::Kind::invalidCommand));
    return arguments;
}

Result<DesktopEntry, DesktopEntryError> DesktopEntry::parse(const QByteArray& bytes, const QString& language)
{
    if (bytes.size() > maxFileBytes)
        return fail(DesktopEntryError(DesktopEntryError::Kind::tooLarge));
    const QString text = QString::fromUtf8(bytes);
    QHash<QString, QString> values;
    bool inMainGroup = false;
    bool sawMainGroup = false;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Another group's header switches collecting off, so the Exec of an action group is
            // not taken for the main one.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Covers both a line without an equals sign (-1) and one with an empty key (0).
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed().toString();
        if (!values.contains(key)) // the first of a repeated key counts
            values.insert(key, line.mid(equals + 1).trimmed().toString());
    }
    // A missing Type passes as Application, while a missing Exec is refused.
    if (!sawMainGroup || values.value(QStringLiteral("Type"), QStringLiteral("Application")) != QLatin1String("Application")
        || !values.contains(QStringLiteral("Exec")))
        return fail(DesktopEntryError(DesktopEntryError::Kind::notAnApplication));
    auto command = splitCommand(values.value(QStringLiteral("Exec")));
    if (!command)
        return fail(command.error());

    DesktopEntry entry;
    entry.command = std::move(command).value();
    entry.tryExec = unescapeValue(values.value(QStringLiteral("TryExec")));
    // "fr_FR" gives "fr"; a language without an underscore gives the same key twice, which does no
    // harm.
    const QString shortLanguage = language.section(QLatin1Char('_'), 0, 0);
    for (const QString& key : {QStringLiteral("Name[%1]").arg(language), QStringLiteral("Name[%1]").arg(shortLanguage),
                               QStringLiteral("Name")}) {
        if (values.contains(key)) {
            entry.name = unescapeValue(values.value(key));
            break;
        }
    }
    return entry;
}

Result<DesktopEntry, DesktopEntryError> DesktopEntry::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(DesktopEntryError(DesktopEntryError::Kind::unreadable));
    // Asks for one byte over the limit, so parse can tell a file that is too large from one that
    // just fits, without loading the rest.
    const QByteArray bytes = file.read(maxFileBytes + 1);
    return parse(bytes, QLocale().name());
}
