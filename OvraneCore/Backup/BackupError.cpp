/*
 * Turns each error kind into the text shown to the user, adding the underlying detail where the
 * kind carries one.
 */
#include "Backup/BackupError.h"

#include "Resources/CoreResources.h"

#include <QCoreApplication>

QString BackupError::description() const
{
    switch (kind) {
    case Kind::futureFormat:
        return CoreResources::text("Cette sauvegarde vient d'une version plus récente de Ovrane. Mettez l'app à jour pour la restaurer.");
    case Kind::noDestination:
        return CoreResources::text("Choisissez d'abord où ranger vos sauvegardes.");
    case Kind::notABackup:
        return CoreResources::text("Ce fichier n'est pas une sauvegarde de Ovrane.");
    case Kind::unreadable:
        return CoreResources::text("Cette sauvegarde est illisible. Le fichier est peut-être abîmé.");
    case Kind::protectiveWaitTimedOut:
        return CoreResources::text("La copie de protection n'a pas pu être faite : une autre sauvegarde est encore en cours. "
                      "Réessayez dans un moment.");
    case Kind::writeFailed:
        return CoreResources::text("La sauvegarde n'a pas pu être écrite : ") + detail;
    case Kind::restoreFailed:
        // The detail lands between two sentences and no punctuation is added after it; the second
        // text brings its own leading space.
        return CoreResources::text("La restauration n'a pas abouti : ") + detail
            + CoreResources::text(" Votre catalogue n'a pas été modifié.");
    // The detail is the whole message here, so an empty one would show nothing.
    case Kind::catalogueSaveFailed:
        return detail;
    case Kind::deleteFailed:
        return CoreResources::text("Cette sauvegarde n'a pas pu être supprimée. Le dossier est peut-être indisponible.");
    }
    // Reached only by a value outside the enumeration. Without a default label, compilers can warn
    // when a new kind lacks its text.
    return {};
}
