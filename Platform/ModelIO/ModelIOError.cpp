/*
 * Turns an error's kind into a translated sentence, naming the file or, for an unsupported format,
 * the extension held in detail.
 */
#include "ModelIO/ModelIOError.h"

#include "Concurrency/CancellationError.h"
#include "Resources/PlatformResources.h"

#include <QFileInfo>

QString ModelIOError::description() const
{
    // Only the last path component is shown; an empty path, as for data imported from memory,
    // gives an empty name.
    const QString name = QFileInfo(path).fileName();
    switch (kind) {
    case Kind::unsupportedFormat:
        return PlatformResources::text("Le format « %1 » n'est pas pris en charge.").arg(detail);
    case Kind::unreadable:
        // Both values go into one arg call, so a file name containing "%2" is not itself
        // substituted.
        if (failure != ReaderFailure::none)
            return PlatformResources::text("Le fichier « %1 » ne peut pas être lu : %2.").arg(name, readerFailureText(failure));
        return PlatformResources::text("Le fichier « %1 » ne peut pas être lu.").arg(name);
    case Kind::binaryLayer:
        return PlatformResources::text("Le fichier « %1 » contient une couche USD binaire, illisible sur ce système.").arg(name);
    case Kind::tooLarge:
        return PlatformResources::text("Le fichier « %1 » est trop lourd pour être chargé.").arg(name);
    case Kind::cancelled:
        return CancellationError().description();
    case Kind::writeFailed:
        return PlatformResources::text("Le fichier « %1 » ne peut pas être écrit.").arg(name);
    }
    // Reached only by a value outside the enumerators.
    return {};
}
