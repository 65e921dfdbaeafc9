/*
 * Finds the question for a missing parameter by a linear search of one constant table, keyed by
 * the intent and the parameter together. Both halves are needed: "target" appears under several
 * intents with different wordings.
 */
#include "Intents/IntentQuestions.h"

#include "Intents/IntentNames.h"

#include <cstring>

namespace IntentQuestions {
namespace {

namespace Name = IntentNames;
namespace Key = IntentNames::Parameter;

struct Entry {
    const char* intent;
    const char* parameter;
    const char* question;
};

constexpr Entry questions[] = {
    {Name::search, Key::query, "Que cherchez-vous ?"},
    {Name::show, Key::target, "Quel objet ?"},
    {Name::open, Key::target, "Quel objet ouvrir ?"},
    {Name::importFolder, Key::folder, "Sélectionnez un dossier"},
    {Name::convert, Key::target, "Quel objet convertir ?"},
    {Name::convert, Key::format, "Dans quel format ?"},
    {Name::convert, Key::output, "Où écrire le fichier converti ?"},
    {Name::formats, Key::target, "Quel objet ?"},
    {Name::favorite, Key::target, "Quel objet ?"},
    {Name::addPrint, Key::target, "Quel objet avez-vous imprimé ?"},
    {Name::addPrint, Key::printerName, "Quelle imprimante ?"},
    {Name::addPrint, Key::filamentName, "Quel filament ?"},
    {Name::addPrint, Key::qualityRating, "Quelle qualité, sur 5 ?"},
    {Name::createLibrary, Key::name, "Quel nom pour cette bibliothèque ?"},
    {Name::relink, Key::target, "Quel objet ?"},
    {Name::relink, Key::file, "Quel fichier ?"},
};

} // namespace

// Compares the texts, not the pointers, so names read from a request or a command line match too;
// neither argument may be null. "convert" with "format" gives "Dans quel format ?", while
// "missing", which has no row, gives null.
const char* of(const char* intent, const char* parameter)
{
    for (const Entry& entry : questions)
        if (std::strcmp(entry.intent, intent) == 0 && std::strcmp(entry.parameter, parameter) == 0)
            return entry.question;
    return nullptr;
}

} // namespace IntentQuestions
