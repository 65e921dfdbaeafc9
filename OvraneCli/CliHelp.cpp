/*
 * Turns the command table into text: usage lines, help pages and a bash script. The help pages are
 * plain concatenation in UTF-8. The script is built in two stages: each command first yields its
 * own branch of a bash `case`, then all branches are set into a fixed frame that, at completion
 * time, counts the words already typed and jumps to the matching branch. The C++ numbering of
 * positional parameters and the counter in the script must agree, both starting at 1.
 */
#include "CliHelp.h"

#include <QStringList>

namespace CliHelp {

// Brackets mark what may be left out and the ellipsis what takes several words: `convert` gives
// `ovrane-cli convert OBJET FORMAT [--output CHEMIN]`, and `formats` gives `ovrane-cli formats
// [OBJET…]`.
QByteArray usageLine(const CliCommand::Command& command)
{
    QString line = QStringLiteral("ovrane-cli ") + QLatin1String(command.name);
    for (const CliCommand::Parameter& parameter : command.parameters) {
        QString word = parameter.option ? QLatin1String(parameter.option) + QLatin1Char(' ') + QString::fromUtf8(parameter.label)
                                        : QString::fromUtf8(parameter.label);
        if (parameter.restOfLine)
            word += QStringLiteral("…");
        line += QLatin1Char(' ') + (parameter.required ? word : QLatin1Char('[') + word + QLatin1Char(']'));
    }
    return line.toUtf8();
}

QByteArray general()
{
    QByteArray text = "Utilisation : ovrane-cli [--json] [--quiet] COMMANDE [ARGUMENTS…]\n"
                      "Pilote Ovrane en cours d'exécution (et le démarre en arrière-plan s'il ne l'est pas).\n\n"
                      "Commandes :\n";
    // The padding counts bytes and does not cut: `create-library`, 14 bytes, leaves two spaces
    // before its summary, while a name of 16 or more would touch it.
    for (const CliCommand::Command& command : CliCommand::all())
        text += "  " + QByteArray(command.name).leftJustified(16, ' ') + QByteArray(command.summary) + '\n';
    // This part is written by hand, not read from the table: the exit codes repeat the `ExitCode`
    // values and must be changed together with them.
    text += "\nUn OBJET se désigne par son identifiant, son adresse ovrane://object/ID ou son nom.\n"
            "Options :\n"
            "  --json            les données en JSON sur la sortie standard\n"
            "  --quiet, -q       sans les messages (les erreurs restent affichées)\n"
            "  --help, -h        cette aide, ou celle d'une commande\n"
            "  --version         la version\n"
            "  --completion bash le script de complétion de bash\n\n"
            "Codes de sortie : 0 fait ; 1 la commande a échoué ; 2 mauvaise utilisation ;\n"
            "3 objet introuvable ou ambigu ; 4 Ovrane injoignable ; 130 interrompu.\n";
    return text;
}

QByteArray of(const CliCommand::Command& command)
{
    // The full stop is added here, so summaries in the table carry none, while the details bring
    // their own punctuation.
    QByteArray text = "Utilisation : " + usageLine(command) + "\n" + QByteArray(command.summary) + ".\n";
    if (command.details && *command.details)
        text += QByteArray(command.details) + '\n';
    return text;
}

QByteArray bashCompletion()
{
    QStringList names;
    // Options followed by a value, gathered over all commands. The script skips the word after
    // each of them, so that the value is not counted as a positional argument.
    QStringList valueOptions{QStringLiteral("--completion")};
    QString cases;
    for (const CliCommand::Command& command : CliCommand::all()) {
        names.append(QLatin1String(command.name));
        QStringList options{QStringLiteral("--json"), QStringLiteral("--quiet"), QStringLiteral("--help")};
        QString positional;
        int index = 0;
        int objectIndex = 0; // the position of the object the command acts on, if any
        for (const CliCommand::Parameter& parameter : command.parameters) {
            if (parameter.option) {
                options.append(QLatin1String(parameter.option));
                valueOptions.append(QLatin1String(parameter.option));
                continue;
            }
            // Counted before the kind is looked at, so a parameter with nothing to offer still
            // takes its number. In `print`, the printer and the filament are 2 and 3 although only
            // the object, 1, gets a branch.
            ++index;
            QString words;
            switch (parameter.kind) {
            case CliCommand::Kind::folder:
                words = QStringLiteral("COMPREPLY=($(compgen -d -- \"$cur\"))");
                break;
            case CliCommand::Kind::file:
            case CliCommand::Kind::path:
                words = QStringLiteral("COMPREPLY=($(compgen -f -- \"$cur\"))");
                break;
            case CliCommand::Kind::object:
                words = QStringLiteral("_ovrane_cli_objects");
                objectIndex = index;
                break;
            case CliCommand::Kind::format:
                // The formats the object typed before can become.
                if (objectIndex > 0) {
                    // For `convert` the object is number 1, so the script reads `${words[1]}`,
                    // which its loop filled with the object as typed, and completes from the
                    // formats returned for it.
                    words = QStringLiteral("COMPREPLY=($(compgen -W \"$(_ovrane_cli_formats \"${words[%1]}\")\" -- \"$cur\"))").arg(objectIndex);
                    break;
                }
                // With no object typed before it, a format completes from the fixed list, exactly
                // as a place does.
                [[fallthrough]];
            case CliCommand::Kind::place:
                words = QStringLiteral("COMPREPLY=($(compgen -W \"%1\" -- \"$cur\"))").arg(CliCommand::fixedChoices(parameter.kind).join(QLatin1Char(' ')));
                break;
            default:
                // Leaves the switch and goes on to the next parameter, so free text and numbers
                // get no branch in the script.
                continue;
            }
            positional += QStringLiteral("        %1) %2; return;;\n").arg(index).arg(words);
        }
        cases += QStringLiteral("    %1)\n").arg(QLatin1String(command.name));
        cases += QStringLiteral("      if [[ \"$cur\" == -* ]]; then COMPREPLY=($(compgen -W \"%1\" -- \"$cur\")); return; fi\n")
                     .arg(options.join(QLatin1Char(' ')));
        // Written ahead of the positional branches because the word being typed after `--output`
        // would otherwise count as the next argument: in `convert --output` followed by a tab,
        // objects would be offered instead of files.
        for (const CliCommand::Parameter& parameter : command.parameters)
            if (parameter.option && (parameter.kind == CliCommand::Kind::path || parameter.kind == CliCommand::Kind::file))
                cases += QStringLiteral("      if [[ \"$prev\" == %1 ]]; then COMPREPLY=($(compgen -f -- \"$cur\")); return; fi\n")
                             .arg(QLatin1String(parameter.option));
        if (!positional.isEmpty())
            cases += QStringLiteral("      case $argc in\n%1      esac\n").arg(positional);
        cases += QStringLiteral("      ;;\n");
    }
    const QString script = QStringLiteral(
                               "# bash completion of ovrane-cli (ovrane-cli --completion bash)\n"
                               "# The names of the objects, kept by Ovrane: compared with what is typed, never expanded.\n"
                               "_ovrane_cli_objects() {\n"
                               "  local file=${XDG_CACHE_HOME:-$HOME/.cache}/Ovrane/object-names name\n"
                               "  COMPREPLY=()\n"
                               "  [[ -r $file ]] || return\n"
                               "  while IFS= read -r name; do [[ $name == \"$cur\"* ]] && COMPREPLY+=(\"$name\"); done < \"$file\"\n"
                               "  compopt -o filenames 2>/dev/null\n"
                               "}\n"
                               "# The formats an object can become, asked of the running Ovrane (never started for this).\n"
                               "_ovrane_cli_formats() {\n"
                               "  local program=${COMP_WORDS[0]}\n"
                               "  [[ $program == */* && -x $program ]] || program=ovrane-cli\n"
                               "  \"$program\" $testing --completion-formats \"$1\" 2>/dev/null\n"
                               "}\n"
                               "_ovrane_cli() {\n"
                               "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} command='' argc=0 i testing='' words=()\n"
                               "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
                               "    # A word that bash cut at a colon (an ovrane:// address) is joined again.\n"
                               "    if ((argc > 0)) && [[ ${COMP_WORDS[i]} == : || ${COMP_WORDS[i-1]} == : ]]; then words[argc]+=${COMP_WORDS[i]}; continue; fi\n"
                               "    case ${COMP_WORDS[i]} in\n"
                               "      %3) ((i++));;\n"
                               "      -ui-testing) testing=-ui-testing;;\n"
                               "      -*) ;;\n"
                               "      *) if [[ -z $command ]]; then command=${COMP_WORDS[i]}; else ((argc++)); words[argc]=${COMP_WORDS[i]}; fi;;\n"
                               "    esac\n"
                               "  done\n"
                               "  ((argc++))\n"
                               "  if [[ -z $command ]]; then\n"
                               "    COMPREPLY=($(compgen -W \"%1 --json --quiet --help --version\" -- \"$cur\")); return\n"
                               "  fi\n"
                               "  case $command in\n"
                               "%2"
                               "  esac\n"
                               "}\n"
                               "complete -F _ovrane_cli ovrane-cli\n")
                               .arg(names.join(QLatin1Char(' ')), cases, valueOptions.join(QLatin1Char('|')));
    // The three texts were filled in by a single `arg` call, so a percent sign inside one of them
    // is not taken for another marker. In the frame itself, a percent sign followed by a digit
    // would be.
    return script.toUtf8();
}

} // namespace CliHelp
