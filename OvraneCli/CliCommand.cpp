/*
 * Holds the table of subcommands and the lookups made on it. A name leads to its row, the row's
 * parameters say what is typed in position, what is given as an option and what may be left out,
 * and a parameter's kind decides which words it accepts or completes to. The table is built on
 * first use, never changes afterwards and is handed out by reference, so pointers to its rows stay
 * valid.
 */
#include "CliCommand.h"

#include "Formats/ModelFileFormat.h"
#include "Intents/IntentNames.h"
#include "Intents/IntentQuestions.h"

namespace CliCommand {

namespace {

namespace Name = IntentNames;
namespace Key = IntentNames::Parameter;

} // namespace

const QList<Command>& all()
{
    // Positional parameters are counted in the order listed, so moving one changes the command
    // line. In `convert` the object must stand before the format, because the bash script asks for
    // the formats of an object already typed. The rest-of-line flag is set just where no other
    // positional follows, as in `search`.
    static const QList<Command> commands{
        {"search", Name::search, "Rechercher un objet 3D",
         {{Key::query, "RECHERCHE", Kind::text, true, nullptr, true}},
         "Cherche dans les noms, notes, formats, dossiers, imprimantes, matériaux, sources, licences et tags."},
        {"show", Name::show, "Obtenir les détails d’un objet 3D",
         {{Key::target, "OBJET", Kind::object, true, nullptr, true}}, ""},
        {"open", Name::open, "Ouvrir un objet 3D",
         {{Key::target, "OBJET", Kind::object, true, nullptr, true}},
         "Ouvre la fenêtre d'Ovrane sur l'objet."},
        {"import", Name::importFolder, "Importer un dossier",
         {{Key::folder, "DOSSIER", Kind::folder, true, nullptr, false}},
         "Importe les fichiers 3D du dossier et de ses sous-dossiers."},
        {"convert", Name::convert, "Convertir un objet 3D",
         {{Key::target, "OBJET", Kind::object, true, nullptr, false},
          {Key::format, "FORMAT", Kind::format, true, nullptr, false},
          {Key::output, "CHEMIN", Kind::path, false, "--output", false}},
         "Écrit le fichier converti dans CHEMIN (un dossier ou un fichier ; le dossier courant par défaut), sans jamais remplacer un fichier existant. Un fichier porte l'extension du format : elle est ajoutée au nom qui ne l'a pas, et un nom terminé par celle d'un autre format est refusé."},
        {"formats", Name::formats, "Formats de conversion",
         {{Key::target, "OBJET", Kind::object, false, nullptr, true}},
         "Les formats vers lesquels l'objet peut être converti (tous, sans objet)."},
        {"favorite", Name::favorite, "Basculer un favori",
         {{Key::target, "OBJET", Kind::object, true, nullptr, true}}, ""},
        {"print", Name::addPrint, "Ajouter une impression",
         {{Key::target, "OBJET", Kind::object, true, nullptr, false},
          {Key::printerName, "IMPRIMANTE", Kind::text, true, nullptr, false},
          {Key::filamentName, "FILAMENT", Kind::text, true, nullptr, false},
          {Key::qualityRating, "QUALITÉ", Kind::integer, false, "--quality", false}},
         "La qualité va de 1 à 5 (3 par défaut)."},
        {"create-library", Name::createLibrary, "Créer une bibliothèque",
         {{Key::name, "NOM", Kind::text, true, nullptr, true}}, ""},
        {"missing", Name::missingFiles, "Fichiers manquants", {},
         "Vérifie les fichiers de tous les objets, relie ceux retrouvés dans le dossier du cloud et liste les autres."},
        {"relink", Name::relink, "Relier un objet à un fichier",
         {{Key::target, "OBJET", Kind::object, true, nullptr, false},
          {Key::file, "FICHIER", Kind::file, true, nullptr, false}}, ""},
        {"suggestions", Name::suggestions, "Objets récents", {}, "Les dix objets ajoutés le plus récemment."},
        {"window", Name::showWindow, "Ouvrir la fenêtre",
         {{Key::place, "ENDROIT", Kind::place, false, nullptr, false}},
         "Amène la fenêtre d'Ovrane au premier plan, telle qu'elle est ou sur la recherche (search), l'import d'un dossier (import) ou les fichiers manquants (missing)."},
    };
    return commands;
}

// Compares the whole name, case included, and gives null for an unknown one, so the result must be
// tested before use. The row belongs to the table and is not to be deleted.
const Command* find(const QString& name)
{
    for (const Command& command : all())
        if (name == QLatin1String(command.name))
            return &command;
    return nullptr;
}

QString question(const Command& command, const Parameter& parameter)
{
    // An intent with no question for this parameter gives null here; the label then stands in, so
    // a person is asked `OBJET` rather than nothing.
    const char* asked = IntentQuestions::of(command.intent, parameter.key);
    return asked ? QString::fromUtf8(asked) : label(parameter);
}

QString label(const Parameter& parameter)
{
    return QString::fromUtf8(parameter.label);
}

bool isChoice(Kind kind, const QString& word)
{
    // A format is checked against the known model formats, not against the completion list, so the
    // two may differ; `other` is refused although it is a known value. A kind without a list, such
    // as text, accepts no word here.
    if (kind == Kind::format) {
        const std::optional<ModelFileFormat> format = ModelFileFormat::fromRawValue(word);
        return format && *format != ModelFileFormat::other;
    }
    return fixedChoices(kind).contains(word);
}

QStringList fixedChoices(Kind kind)
{
    switch (kind) {
    case Kind::format:
        // These words are joined with spaces into a bash word list, so each must stay free of
        // spaces and of characters the shell expands.
        return {QStringLiteral("usdz"), QStringLiteral("stl"), QStringLiteral("obj"), QStringLiteral("ply"),
                QStringLiteral("fbx"), QStringLiteral("dae"), QStringLiteral("abc")};
    case Kind::place:
        return {QLatin1String(IntentNames::Place::search), QLatin1String(IntentNames::Place::importFolder),
                QLatin1String(IntentNames::Place::missingFiles)};
    default:
        return {};
    }
}

} // namespace CliCommand
