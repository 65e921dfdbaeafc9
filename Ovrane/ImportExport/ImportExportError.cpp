/*
 * Turns a failure's kind into the sentence shown to the user, taking each fixed text through
 * AppResources::text and putting `detail` in place of %1 where the text has one.
 */
#include "ImportExport/ImportExportError.h"

#include "Resources/AppResources.h"

QString ImportExportError::description() const
{
    // With no default label, a compiler that checks enum switches can report a kind added without
    // a text.
    switch (kind) {
    case Kind::cancelled:
        return AppResources::text("Import annulé.");
    case Kind::missingBookmark:
        return AppResources::text("Cet objet ne possède aucun jeton de sécurité enregistré.");
    case Kind::accessDenied:
        return AppResources::text("L'accès sécurisé au fichier a été refusé.");
    case Kind::unableToCreateBookmark:
        // `detail` is left out here, though prepareImport puts the file's path in it.
        return AppResources::text("Impossible de créer le signet de sécurité pour ce fichier.");
    case Kind::noObjectsToExport:
        return AppResources::text("Les bibliothèques sélectionnées ne contiennent aucun objet.");
    case Kind::invalidLibraryPackage:
        return AppResources::text("Ce dossier ne contient pas un export Ovrane valide.");
    case Kind::catalogueUnreadable:
        return AppResources::text("Le catalogue n'a pas pu être lu : %1").arg(detail);
    case Kind::saveFailed:
        return AppResources::text("Le catalogue n'a pas pu être enregistré : %1").arg(detail);
    case Kind::fileSystem:
        // Shown as it stands, so an empty `detail` gives an empty message.
        return detail;
    case Kind::fileNotFound:
        return AppResources::text("Le fichier « %1 » est introuvable.").arg(detail);
    case Kind::wrongFormat:
        return AppResources::text("Ce fichier n'est pas au format de l'objet : choisissez un fichier %1.").arg(detail);
    case Kind::invalidManifest:
        return AppResources::text("Le manifeste de l'export est illisible : %1").arg(detail);
    }
    // Reached only by a value that matches no enumerator.
    return {};
}
