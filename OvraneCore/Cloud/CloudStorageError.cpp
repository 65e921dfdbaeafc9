/*
 * Maps each kind of cloud storage failure to a French text passed through CoreResources::text; the
 * kind alone picks the text, and `underlying` is used by two kinds only.
 */
#include "Cloud/CloudStorageError.h"

#include "Resources/CoreResources.h"

QString CloudStorageError::description() const
{
    switch (kind) {
    case Kind::copyFailed:
        // The wrapped description is joined on as it stands, so an empty `underlying` leaves the
        // prefix alone.
        return CoreResources::text("Erreur de copie : ") + underlying;
    case Kind::sourceFileNotFound:
        return CoreResources::text("Fichier source introuvable");
    case Kind::cloudFolderNotConfigured:
        return CoreResources::text("Dossier cloud non configuré dans les paramètres");
    case Kind::cannotAccessSourceFile:
        return CoreResources::text("Impossible d'accéder au fichier source");
    case Kind::cannotAccessCloudFolder:
        return CoreResources::text("Impossible d'accéder au dossier cloud");
    case Kind::noOriginalFileURL:
        return CoreResources::text("Pas d'emplacement d'origine disponible");
    case Kind::notStoredOnCloud:
        return CoreResources::text("Le fichier n'est pas stocké dans le dossier cloud");
    case Kind::tooManyConflicts:
        return CoreResources::text("Trop de conflits de nommage");
    case Kind::originalFileMissing:
        return CoreResources::text("Fichier d'origine introuvable : la copie du dossier cloud est conservée");
    case Kind::saveFailed:
        // No prefix here: the wrapped text is the whole message.
        return underlying;
    }
    // Reached only by a value outside the enumeration, since every kind returns above.
    return {};
}
