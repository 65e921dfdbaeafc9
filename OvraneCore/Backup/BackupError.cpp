#include "Backup/BackupError.h"

#include <QCoreApplication>

QString BackupError::description() const
{
    switch (kind) {
    case Kind::futureFormat:
        return QCoreApplication::translate(
            "Backup", "Cette sauvegarde vient d'une version plus récente de Ovrane. Mettez l'app à jour pour la restaurer.");
    case Kind::noDestination:
        return QCoreApplication::translate("Backup", "Choisissez d'abord où ranger vos sauvegardes.");
    case Kind::notABackup:
        return QCoreApplication::translate("Backup", "Ce fichier n'est pas une sauvegarde de Ovrane.");
    case Kind::unreadable:
        return QCoreApplication::translate("Backup", "Cette sauvegarde est illisible. Le fichier est peut-être abîmé.");
    case Kind::protectiveWaitTimedOut:
        return QCoreApplication::translate(
            "Backup", "La copie de protection n'a pas pu être faite : une autre sauvegarde est encore en cours. "
                      "Réessayez dans un moment.");
    case Kind::writeFailed:
        return QCoreApplication::translate("Backup", "La sauvegarde n'a pas pu être écrite : ") + detail;
    case Kind::restoreFailed:
        return QCoreApplication::translate("Backup", "La restauration n'a pas abouti : ") + detail
            + QCoreApplication::translate("Backup", " Votre catalogue n'a pas été modifié.");
    case Kind::catalogueSaveFailed:
        return detail;
    case Kind::deleteFailed:
        return QCoreApplication::translate(
            "Backup", "Cette sauvegarde n'a pas pu être supprimée. Le dossier est peut-être indisponible.");
    }
    return {};
}
