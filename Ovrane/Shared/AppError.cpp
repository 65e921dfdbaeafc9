/*
 * Builds an error from a kind and up to four strings, and turns it into a sentence looked up
 * through AppResources::text. The factories share a few text fields whose meaning depends on the
 * kind, and description reads them back in placeholder order. A factory and its case in
 * description therefore have to change together.
 */
#include "Shared/AppError.h"

#include "Resources/AppResources.h"

AppError AppError::conversionSourceUnsupported(const QString& source)
{
    AppError error(Kind::conversionSourceUnsupported);
    error.m_source = source;
    return error;
}

AppError AppError::conversionFormatUnsupported(const QString& source, const QString& target, const QString& available)
{
    AppError error(Kind::conversionFormatUnsupported);
    // The available formats arrive as one string, already joined, and are shown as given.
    error.m_source = source;
    error.m_target = target;
    error.m_available = available;
    return error;
}

AppError AppError::descriptionUnavailable(const QString& reason)
{
    AppError error(Kind::descriptionUnavailable);
    // For this kind the source field holds the reason, not a file type.
    error.m_source = reason;
    return error;
}

AppError AppError::conversionDestinationMismatch(const QString& fileName, const QString& named, const QString& target,
                                                 const QString& extension)
{
    AppError error(Kind::conversionDestinationMismatch);
    // The four fields are reused here: path holds the file's name, source the type that name
    // stands for, target the type converted to, and available the required extension.
    error.m_path = fileName;
    error.m_source = named;
    error.m_target = target;
    error.m_available = extension;
    return error;
}

AppError AppError::destinationExists(const QString& path)
{
    AppError error(Kind::destinationExists);
    error.m_path = path;
    return error;
}

QString AppError::description() const
{
    using AppResources::text;
    // Without a default label, a compiler that checks enum switches can report a kind that has no
    // sentence.
    switch (m_kind) {
    case Kind::conversionSourceUnsupported:
        // Placeholders are filled in one pass, so a payload holding "%2" stays as it is.
        return text("Ovrane ne sait pas convertir les fichiers %1.").arg(m_source);
    case Kind::conversionFormatUnsupported:
        return text("Ovrane ne sait pas convertir un fichier %1 en %2. Formats possibles : %3.").arg(m_source, m_target, m_available);
    case Kind::descriptionUnavailable:
        return text("Assistant de description indisponible : %1").arg(m_source);
    case Kind::missingBookmark:
        return text("Cet objet ne possède aucun jeton de sécurité enregistré.");
    case Kind::accessDenied:
        return text("L'accès sécurisé au fichier a été refusé.");
    case Kind::unableToCreateBookmark:
        return text("Impossible de créer le signet de sécurité pour ce fichier.");
    case Kind::objectNotFound:
        return text("Cet objet est introuvable dans le catalogue Ovrane.");
    case Kind::noFolderProvided:
        return text("Aucun dossier n'a été fourni à importer.");
    case Kind::invalidLibraryName:
        return text("Le nom de la bibliothèque ne peut pas être vide.");
    case Kind::noObjectsToExport:
        return text("Les bibliothèques sélectionnées ne contiennent aucun objet.");
    case Kind::invalidLibraryPackage:
        return text("Ce dossier ne contient pas un export Ovrane valide.");
    case Kind::slicerNotConfigured:
        return text("Aucun trancheur n'a été choisi.");
    case Kind::slicerUnresolved:
        return text("Impossible de retrouver le trancheur choisi. Sélectionnez-le à nouveau.");
    case Kind::slicerNoAccessibleFile:
        return text("Aucun des fichiers sélectionnés n'a pu être ouvert.");
    case Kind::conversionDestinationMismatch:
        // The text supplies the dot, so the extension must come without one. With "piece.stl",
        // "STL", "OBJ" and "obj", the sentence says that a file converted to OBJ must end in
        // ".obj".
        return text("« %1 » est le nom d'un fichier %2 : un fichier converti en %3 doit se terminer par « .%4 ».")
            .arg(m_path, m_source, m_target, m_available);
    case Kind::destinationExists:
        return text("Le fichier « %1 » existe déjà.").arg(m_path);
    }
    // Reached only by a value outside the cases above, which gives an empty string.
    return {};
}
