/*
 * Gives each kind of 3MF failure its localized text, completed by the message or the file error
 * where the kind carries one.
 */
#include "ThreeMF/ThreeMFDecoderError.h"

#include "Resources/AppResources.h"

QString ThreeMFDecoderError::unknownErrorText()
{
    return AppResources::text("erreur inconnue");
}

QString ThreeMFDecoderError::description() const
{
    // There is no default case, so a compiler that checks switches over enums can point out a kind
    // added without a text.
    switch (kind) {
    case Kind::archiveExtractionFailed:
        return AppResources::text("Impossible d'extraire l'archive 3MF : %1").arg(message);
    case Kind::parsingFailed:
        return AppResources::text("Erreur de lecture du 3MF : %1").arg(message);
    case Kind::modelFileNotFound:
        return AppResources::text("Fichier 3D/3dmodel.model introuvable dans l'archive");
    case Kind::emptyMesh:
        return AppResources::text("Le fichier 3MF ne contient aucune géométrie exploitable.");
    case Kind::invalidArchive:
        return AppResources::text("Ce fichier n'est pas une archive 3MF valide.");
    case Kind::archiveTooLarge:
        return AppResources::text("L'archive 3MF est trop volumineuse une fois décompressée.");
    case Kind::tooManyEntries:
        return AppResources::text("L'archive 3MF contient trop de fichiers.");
    case Kind::unsafeEntry:
        return AppResources::text("L'archive 3MF contient un chemin ou un lien non autorisé.");
    case Kind::modelTooLarge:
        return AppResources::text("Le modèle 3D de ce fichier 3MF est trop volumineux pour être affiché.");
    // The text comes from the file error itself, so message is not used here.
    case Kind::fileFailed:
        return file.description();
    // Cancellation has no text: it leaves the switch and gives an empty string.
    case Kind::cancelled:
        break;
    }
    return {};
}
