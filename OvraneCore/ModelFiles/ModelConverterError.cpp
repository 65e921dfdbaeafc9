/*
 * Turns an error kind into its user-facing message, adding the reader's failure text in place of
 * %1 when one is recorded.
 */
#include "ModelFiles/ModelConverterError.h"

#include "Resources/CoreResources.h"

QString ModelConverterError::description() const
{
    switch (kind) {
    case Kind::unableToLoadAsset:
        if (failure != ReaderFailure::none)
            return CoreResources::text("Impossible de charger le fichier 3D source : %1.").arg(readerFailureText(failure));
        return CoreResources::text("Impossible de charger le fichier 3D source.");
    case Kind::unsupportedExportFormat:
        return CoreResources::text("Ce format d'export n'est pas pris en charge.");
    case Kind::exportFailed:
        return CoreResources::text("L'export du fichier converti a échoué.");
    case Kind::cancelled:
        return CoreResources::text("La conversion a été annulée.");
    }
    // Reached only if kind holds no declared enumerator; a Kind added without a case would give
    // this empty message.
    return {};
}
