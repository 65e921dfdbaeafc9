/*
 * Chooses an error's message by its kind, and for unreadable also by whether a reader failure is
 * known.
 */
#include "Geometry/SceneLoadingError.h"

#include "Resources/CoreResources.h"

QString SceneLoadingError::description() const
{
    switch (kind) {
    case Kind::unreadableFormat:
        return CoreResources::text("Ovrane ne sait pas lire la géométrie d'un fichier %1.").arg(format);
    case Kind::unreadable:
        // With no reader failure this falls through to decoderMissing's text, so both kinds then
        // read the same.
        if (failure != ReaderFailure::none)
            return CoreResources::text("Ce fichier %1 n'a pas pu être lu : %2.").arg(format, readerFailureText(failure));
        [[fallthrough]];
    case Kind::decoderMissing:
        return CoreResources::text("Ce fichier %1 n'a pas pu être lu.").arg(format);
    case Kind::withoutGeometry:
        return CoreResources::text("Ce fichier ne contient aucune géométrie.");
    case Kind::tooLarge:
        return CoreResources::text("Ce modèle est trop lourd pour être affiché sur cet appareil.");
    case Kind::cancelled:
        return CoreResources::text("Le chargement a été annulé.");
    case Kind::decoderFailed:
        return message;
    }
    // Reached only if kind holds a value outside the enum, since every enumerator returns above.
    return {};
}
