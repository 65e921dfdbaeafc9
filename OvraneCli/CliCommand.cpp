#include "CliCommand.h"

#include "Intents/IntentNames.h"

namespace CliCommand {

namespace {

namespace Name = IntentNames;
namespace Key = IntentNames::Parameter;

} // namespace

const QList<Command>& all()
{
    static const QList<Command> commands{
        {"search", Name::search, "Rechercher un objet 3D",
         {{Key::query, "RECHERCHE", Kind::text, "Que cherchez-vous ?", nullptr, true}},
         "Cherche dans les noms, notes, formats, dossiers, imprimantes, matériaux, sources, licences et tags."},
        {"show", Name::show, "Obtenir les détails d’un objet 3D",
         {{Key::target, "OBJET", Kind::object, "Quel objet ?", nullptr, true}}, ""},
        {"open", Name::open, "Ouvrir un objet 3D",
         {{Key::target, "OBJET", Kind::object, "Quel objet ouvrir ?", nullptr, true}},
         "Ouvre la fenêtre d'Ovrane sur l'objet."},
        {"import", Name::importFolder, "Importer un dossier",
         {{Key::folder, "DOSSIER", Kind::folder, "Sélectionnez un dossier", nullptr, false}},
         "Importe les fichiers 3D du dossier et de ses sous-dossiers."},
        {"convert", Name::convert, "Convertir un objet 3D",
         {{Key::target, "OBJET", Kind::object, "Quel objet convertir ?", nullptr, false},
          {Key::format, "FORMAT", Kind::format, "Dans quel format ?", nullptr, false},
          {Key::output, "CHEMIN", Kind::path, nullptr, "--output", false}},
         "Écrit le fichier converti dans CHEMIN (un dossier ou un fichier ; le dossier courant par défaut), sans jamais remplacer un fichier existant."},
        {"formats", Name::formats, "Formats de conversion",
         {{Key::target, "OBJET", Kind::object, nullptr, nullptr, true}},
         "Les formats vers lesquels l'objet peut être converti (tous, sans objet)."},
        {"favorite", Name::favorite, "Basculer un favori",
         {{Key::target, "OBJET", Kind::object, "Quel objet ?", nullptr, true}}, ""},
        {"print", Name::addPrint, "Ajouter une impression",
         {{Key::target, "OBJET", Kind::object, "Quel objet avez-vous imprimé ?", nullptr, false},
          {Key::printerName, "IMPRIMANTE", Kind::text, "Quelle imprimante ?", nullptr, false},
          {Key::filamentName, "FILAMENT", Kind::text, "Quel filament ?", nullptr, false},
          {Key::qualityRating, "QUALITÉ", Kind::integer, nullptr, "--quality", false}},
         "La qualité va de 1 à 5 (3 par défaut)."},
        {"create-library", Name::createLibrary, "Créer une bibliothèque",
         {{Key::name, "NOM", Kind::text, "Quel nom pour cette bibliothèque ?", nullptr, true}}, ""},
        {"missing", Name::missingFiles, "Fichiers manquants", {},
         "Vérifie les fichiers de tous les objets, relie ceux retrouvés dans le dossier du cloud et liste les autres."},
        {"relink", Name::relink, "Relier un objet à un fichier",
         {{Key::target, "OBJET", Kind::object, "Quel objet ?", nullptr, false},
          {Key::file, "FICHIER", Kind::file, "Quel fichier ?", nullptr, false}}, ""},
        {"suggestions", Name::suggestions, "Objets récents", {}, "Les dix objets ajoutés le plus récemment."},
        {"window", Name::showWindow, "Ouvrir la fenêtre",
         {{Key::place, "ENDROIT", Kind::place, nullptr, nullptr, false}},
         "Amène la fenêtre d'Ovrane au premier plan, sur la recherche (search), l'import d'un dossier (import) ou les fichiers manquants (missing)."},
    };
    return commands;
}

const Command* find(const QString& name)
{
    for (const Command& command : all())
        if (name == QLatin1String(command.name))
            return &command;
    return nullptr;
}

QStringList fixedChoices(Kind kind)
{
    switch (kind) {
    case Kind::format:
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
