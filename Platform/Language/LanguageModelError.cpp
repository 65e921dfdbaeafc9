/*
 * Turns an error into a translated sentence for the user: a fixed one for an empty prompt,
 * otherwise one carrying the detail text.
 */
#include "Language/LanguageModelError.h"

#include "Resources/Translation.h"

QString LanguageModelError::description() const
{
    switch (m_kind) {
    case Kind::emptyPrompt:
        return Translation::text("Platform", "Le modèle de langue n'a reçu aucune métadonnée à décrire.");
    case Kind::failed:
        break;
    }
    return Translation::text("Platform", "Le modèle de langue n'a pas pu répondre : %1").arg(m_detail);
}
