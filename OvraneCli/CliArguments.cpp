/*
 * Turns a command line into a CliArguments in two passes. The first walks the words in order,
 * settles the subcommand, the flags and the options with values, and sets the remaining words
 * aside. The second hands those words to the command's positional parameters in table order. In
 * both passes a command parameter goes through assign, which checks it by kind and stores it under
 * its key. The first problem fills error and ends the parsing, so error must be looked at before
 * the rest is used.
 */
#include "CliArguments.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A path that is already absolute ignores the working folder. Cleaning works on the text alone:
// "../a" from "/work/b" gives "/work/a", whether or not it exists.
QString absolute(const QString& path, const QString& workingDirectory)
{
    return QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(path));
}

} // namespace

// A failure leaves parameters untouched. Assigning the same key twice keeps the later value.
bool CliArguments::assign(const CliCommand::Parameter& parameter, const QString& text, const QString& workingDirectory)
{
    using CliCommand::Kind;
    const QString key = QLatin1String(parameter.key);
    const QString label = CliCommand::label(parameter);
    switch (parameter.kind) {
    case Kind::folder:
    case Kind::file:
    case Kind::path:
        // An empty text would otherwise resolve to the working folder itself.
        if (text.isEmpty()) {
            error = QStringLiteral("%1 ne peut pas être vide.").arg(label);
            return false;
        }
        parameters.insert(key, absolute(text, workingDirectory));
        return true;
    case Kind::integer: {
        bool ok = false;
        const qint64 value = text.trimmed().toLongLong(&ok);
        // Fails for an empty text, for "3.5" and for numbers beyond 64 bits; no narrower range is
        // checked here.
        if (!ok) {
            // Both values go in one arg call, so a "%1" or "%2" inside the typed text is not
            // replaced in turn.
            error = QStringLiteral("%1 doit être un nombre entier : « %2 ».").arg(label, text);
            return false;
        }
        parameters.insert(key, value);
        return true;
    }
    case Kind::format:
        // Any model file format is sent: the application answers with the object's own
        // targets when it cannot become this one.
        if (!CliCommand::isChoice(parameter.kind, text.trimmed().toLower())) {
            error = QStringLiteral("%1 inconnu : « %2 ». « ovrane-cli formats OBJET » donne les formats possibles d'un objet.")
                        .arg(label, text);
            return false;
        }
        parameters.insert(key, text.trimmed().toLower());
        return true;
    case Kind::place:
        if (!CliCommand::isChoice(parameter.kind, text.trimmed().toLower())) {
            error = QStringLiteral("%1 inconnu : « %2 » (possibles : %3).")
                        .arg(label, text, CliCommand::fixedChoices(parameter.kind).join(QStringLiteral(", ")));
            return false;
        }
        parameters.insert(key, text.trimmed().toLower());
        return true;
    default:
        parameters.insert(key, text);
        return true;
    }
}

// parse does not report a missing parameter as an error, so this is a separate question to ask
// after it. The pointer leads into the command's own table.
const CliCommand::Parameter* CliArguments::missingParameter() const
{
    if (!command)
        return nullptr;
    for (const CliCommand::Parameter& parameter : command->parameters)
        if (parameter.required && !parameters.contains(QLatin1String(parameter.key)))
            return &parameter;
    return nullptr;
}

CliArguments CliArguments::parse(const QStringList& arguments, const QString& workingDirectory)
{
    CliArguments parsed;
    QStringList positional;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // A lone "-" counts as a plain word, as does everything after "--". A positional value
        // such as "-3" therefore needs "--" before it.
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            if (!parsed.command && positional.isEmpty() && !optionsEnded) {
                parsed.command = CliCommand::find(argument);
                if (!parsed.command) {
                    parsed.error = QStringLiteral("Commande inconnue : « %1 ».").arg(argument);
                    return parsed;
                }
                continue;
            }
            positional.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // "--option=value" or "--option value".
        QString name = argument;
        std::optional<QString> inlineValue;
        // Only the first "=" splits: "--a=b=c" gives "--a" and "b=c". "--a=" carries an empty
        // value, which the optional keeps distinct from no value.
        if (const qsizetype equals = argument.indexOf(QLatin1Char('=')); equals > 0 && argument.startsWith(QLatin1String("--"))) {
            name = argument.left(equals);
            inlineValue = argument.mid(equals + 1);
        }
        const auto takeValue = [&](QString& value) {
            if (inlineValue) {
                value = *inlineValue;
                return true;
            }
            if (i + 1 >= arguments.size()) {
                parsed.error = QStringLiteral("L'option %1 attend une valeur.").arg(name);
                return false;
            }
            // Moves the loop's own index, so the value is not read again as a word. It is taken
            // even when it begins with a dash.
            value = arguments.at(++i);
            return true;
        };
        // A flag given a value, such as "--json=1", skips these branches and is looked up among
        // the command's options.
        if (name == QLatin1String("--json") && !inlineValue) {
            parsed.json = true;
        } else if ((name == QLatin1String("--quiet") || name == QLatin1String("-q")) && !inlineValue) {
            parsed.quiet = true;
        } else if ((name == QLatin1String("--help") || name == QLatin1String("-h")) && !inlineValue) {
            parsed.help = true;
        } else if (name == QLatin1String("--version") && !inlineValue) {
            parsed.version = true;
        } else if (name == QLatin1String("-ui-testing") && !inlineValue) {
            parsed.uiTesting = true;
        } else if (name == QLatin1String("--completion")) {
            if (!takeValue(parsed.completionShell))
                return parsed;
        } else if (name == QLatin1String("--completion-formats")) {
            QString word;
            if (!takeValue(word))
                return parsed;
            parsed.completionFormatsOf = word;
        } else {
            const CliCommand::Parameter* option = nullptr;
            // The command's options are known only once its name has been read, so they must
            // follow it.
            if (parsed.command)
                for (const CliCommand::Parameter& parameter : parsed.command->parameters)
                    if (parameter.option && name == QLatin1String(parameter.option))
                        option = &parameter;
            if (!option) {
                parsed.error = QStringLiteral("Option inconnue : « %1 ».").arg(argument);
                return parsed;
            }
            QString value;
            if (!takeValue(value) || !parsed.assign(*option, value, workingDirectory))
                return parsed;
        }
    }
    // No command is not an error here: the line may hold just global options, such as "--help".
    if (!parsed.command)
        return parsed;
    qsizetype next = 0;
    for (const CliCommand::Parameter& parameter : parsed.command->parameters) {
        if (parameter.option)
            continue;
        // Parameters left without a word stay unset, for missingParameter to find.
        if (next >= positional.size())
            break;
        // With the words a, b and c, a plain parameter followed by a restOfLine one gets "a", then
        // "b c", and next ends at 3.
        const QString text = parameter.restOfLine ? positional.mid(next).join(QLatin1Char(' ')) : positional.at(next);
        next = parameter.restOfLine ? positional.size() : next + 1;
        if (!parsed.assign(parameter, text, workingDirectory))
            return parsed;
    }
    if (next < positional.size())
        parsed.error = QStringLiteral("Argument en trop : « %1 ».").arg(positional.at(next));
    return parsed;
}
