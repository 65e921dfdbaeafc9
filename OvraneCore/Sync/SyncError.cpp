/*
 * Sorts the mirror's faults into those worth retrying and those that stop it, and words each one
 * for the user. Both methods switch on the kind without a default branch, so a compiler that
 * checks enum switches can point out a kind added to the header and forgotten here. Neither method
 * looks at the device: a caller that wants to name the computer must do so itself.
 */
#include "Sync/SyncError.h"

#include "Resources/CoreResources.h"

// journalGap and journalLost both concern another computer's missing changes, yet they part here:
// the first is retried, the second is not. An interruption counts as transient too; isCancellation
// tells it apart.
bool SyncError::isTransient() const
{
    switch (kind) {
    case Kind::folderMissing:
    case Kind::diskFull:
    case Kind::segmentArriving:
    case Kind::journalGap:
    case Kind::segmentUnreadable:
    case Kind::interrupted:
        return true;
    case Kind::folderNotWritable:
    case Kind::newerFormat:
    case Kind::catalogueChanged:
    case Kind::journalReset:
    case Kind::store:
    case Kind::foreignItem:
    case Kind::journalLost:
        return false;
    }
    // Reached only by a value outside the enumeration, which is treated as lasting.
    return false;
}

QString SyncError::description() const
{
    QString text;
    switch (kind) {
    case Kind::folderMissing:
        text = CoreResources::text("Le dossier cloud est introuvable.");
        break;
    case Kind::folderNotWritable:
        text = CoreResources::text("Le dossier cloud n'est pas accessible en écriture.");
        break;
    case Kind::diskFull:
        text = CoreResources::text("Le disque est plein.");
        break;
    case Kind::segmentArriving:
        text = CoreResources::text("Des modifications d'un autre ordinateur sont encore en cours de copie.");
        break;
    case Kind::journalGap:
        text = CoreResources::text("Des modifications d'un autre ordinateur manquent encore dans le dossier cloud.");
        break;
    case Kind::segmentUnreadable:
        text = CoreResources::text("Des modifications d'un autre ordinateur sont illisibles.");
        break;
    case Kind::newerFormat:
        text = CoreResources::text("Le catalogue du dossier cloud a été écrit par une version plus récente d'Ovrane.");
        break;
    case Kind::catalogueChanged:
        text = CoreResources::text("Le dossier cloud contient un autre catalogue.");
        break;
    case Kind::journalReset:
        text = CoreResources::text("Le journal de cet ordinateur a disparu du dossier cloud.");
        break;
    case Kind::store:
        text = CoreResources::text("Le catalogue n'a pas pu enregistrer les modifications synchronisées.");
        break;
    case Kind::foreignItem:
        text = CoreResources::text("Le dossier cloud contient un lien ou un fichier spécial à la place d'un fichier d'Ovrane : il n'est ni lu ni suivi.");
        break;
    case Kind::interrupted:
        text = CoreResources::text("La synchronisation a été interrompue ; elle reprendra au prochain lancement.");
        break;
    case Kind::journalLost:
        text = CoreResources::text("Des modifications d'un autre ordinateur ont été perdues dans le dossier cloud et n'y reviendront pas.");
        break;
    }
    // The detail is appended untranslated after the sentence's full stop: diskFull with "No space
    // left on device" ends as "Le disque est plein. (No space left on device)".
    if (!detail.isEmpty())
        text += QStringLiteral(" (") + detail + QLatin1Char(')');
    return text;
}
