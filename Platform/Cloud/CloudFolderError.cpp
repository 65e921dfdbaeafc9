/*
 * Puts a cloud folder error into French: the description is the same for every code, the reason
 * varies with it.
 */
#include "Cloud/CloudFolderError.h"

#include "Resources/PlatformResources.h"

QString CloudFolderError::description() const
{
    return PlatformResources::text("La synchronisation avec le cloud n'est pas disponible.");
}

QString CloudFolderError::failureReason() const
{
    switch (code) {
    case Code::notConfigured:
        return PlatformResources::text("Aucun dossier cloud n'a été choisi.");
    case Code::notFound:
        return PlatformResources::text("Le dossier cloud « %1 » est introuvable.").arg(path);
    case Code::notWritable:
        return PlatformResources::text("Le dossier cloud « %1 » n'est pas accessible en écriture.").arg(path);
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}
