/*
 * Turns the argument list into a LaunchOptions value and builds the texts printed for help,
 * version and a usage error. The parser reads from left to right, and the first help, version or
 * unknown option settles the action and ends the reading. Files and addresses are passed over here
 * without being stored. When nothing settles the action it stays `run`, with `background` set if
 * it was asked for.
 */
#include "App/LaunchOptions.h"

#include "App/AppRelaunch.h"
#include "App/BuildInfo.h"
#include "Preferences/UITestingDetection.h"
#include "Resources/AppResources.h"

namespace {

// The options the Qt platform layer reads itself, with a value or without.
const QStringList platformOptionsWithValue{
    QStringLiteral("-platform"), QStringLiteral("-platformpluginpath"), QStringLiteral("-platformtheme"), QStringLiteral("-plugin"),
    QStringLiteral("-qwindowgeometry"), QStringLiteral("-qwindowicon"), QStringLiteral("-qwindowtitle"), QStringLiteral("-display"),
    QStringLiteral("-geometry"), QStringLiteral("-style"), QStringLiteral("-stylesheet"), QStringLiteral("-session"),
    QStringLiteral("-name"), QStringLiteral("-title"), QStringLiteral("-visual")};
const QStringList platformFlags{QStringLiteral("-reverse"), QStringLiteral("-nograb"), QStringLiteral("-dograb"),
                                QStringLiteral("-sync"), QStringLiteral("-widgetcount"), QStringLiteral("-testability")};

} // namespace

// Order decides between options: "--help --foo" gives help, while "--foo --help" is a usage error
// naming "--foo".
LaunchOptions LaunchOptions::parse(const QStringList& arguments)
{
    LaunchOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // Whatever follows may begin with a dash and still be a file, so none of it is checked as
        // an option.
        if (argument == QLatin1String("--"))
            break;
        // A lone "-" counts as an operand, not as an unknown option.
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-"))
            continue;
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            options.action = Action::help;
            return options;
        }
        if (argument == QLatin1String("--version")) {
            options.action = Action::version;
            return options;
        }
        if (argument == QLatin1String(backgroundArgument)) {
            options.background = true;
            continue;
        }
        // Accepted so that they are not reported as unknown; nothing is recorded for them. The
        // scratch option passes only with its "=", so "--ui-testing-scratch" alone is a usage
        // error.
        if (argument == QLatin1String(UITestingDetection::launchArgument) || argument == QLatin1String(AppRelaunch::relaunchArgument) ||
            platformFlags.contains(argument) || argument.startsWith(QLatin1String("-qmljsdebugger="))
            || argument.startsWith(QLatin1String(scratchArgument) + QLatin1Char('=')))
            continue;
        // The value is skipped unread: in "-platform offscreen" the second word is not examined,
        // and in "-platform --help" no help is shown. When the option comes last, the index passes
        // the end and the loop simply stops.
        if (platformOptionsWithValue.contains(argument)) {
            ++i;
            continue;
        }
        // The joined form: for "-style=fusion" the sign is at 6 and the six characters before it,
        // "-style", are looked up. Nothing more is skipped, since the value is in the same
        // argument.
        if (const qsizetype equals = argument.indexOf(QLatin1Char('=')); equals > 0 && platformOptionsWithValue.contains(argument.left(equals)))
            continue;
        options.action = Action::usageError;
        options.unknownOption = argument;
        return options;
    }
    return options;
}

QString LaunchOptions::helpText()
{
    return AppResources::text(
        "Utilisation : ovrane [OPTION…] [FICHIER…] [ovrane://object/ID…]\n"
        "Catalogue de modèles 3D. Les fichiers donnés sont importés, les adresses d'objets ouvertes ;\n"
        "si Ovrane est déjà ouvert, il les reçoit.\n\n"
        "Options :\n"
        "  --background   démarrer sans fenêtre (pour la ligne de commande ovrane-cli)\n"
        "  -ui-testing    catalogue vide en mémoire et réglages à part (tests automatisés)\n"
        "  --help, -h     cette aide\n"
        "  --version      la version\n"
        "  --             la suite n'est faite que de fichiers (même commençant par « - »)\n\n"
        "Pour piloter Ovrane depuis un terminal : ovrane-cli --help\n");
}

QString LaunchOptions::versionText()
{
    return QStringLiteral("Ovrane %1 (%2)\n").arg(QStringLiteral(OVRANE_VERSION_TEXT), QStringLiteral(OVRANE_BUILD_TEXT));
}

// Meaningful after a usage error only; with any other action `unknownOption` is empty.
QString LaunchOptions::errorText() const
{
    return AppResources::text("ovrane : option inconnue : %1\nPour l'aide : ovrane --help\n").arg(unknownOption);
}
