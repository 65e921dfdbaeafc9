/*
 * Turns a path, a kind and an errno into a French sentence for the user. writeFailure() picks the
 * kind from the errno of a failed write; description() builds the sentence from the kind and adds
 * what systemReason() says of the errno. Both rely on isDiskFull(), so a full disk and a reached
 * quota are recognised alike when the error is made and when it is told.
 */
#include "Files/FileError.h"

#include "Resources/PlatformResources.h"

#include <QFileInfo>

#include <cerrno>

namespace {

bool isDiskFull(int systemError) { return systemError == ENOSPC || systemError == EDQUOT; }

// The reasons a user can act on, in French (the C library's texts follow the process's locale,
// which is often not French, and some read wrong once translated).
QString systemReason(int systemError)
{
    switch (systemError) {
    case 0:
        // Empty, so that description() adds no reason to an error that has no errno.
        return {};
    case EACCES:
    case EPERM:
        return PlatformResources::text("Permission refusée.");
    case EROFS:
        return PlatformResources::text("Le disque est en lecture seule.");
    case ENOSPC:
        return PlatformResources::text("Le disque est plein.");
    case EDQUOT:
        return PlatformResources::text("Le quota d'espace disque est atteint.");
    case EFBIG:
        return PlatformResources::text("La taille de fichier permise est dépassée.");
    case ENOENT:
        return PlatformResources::text("Le fichier ou le dossier n'existe pas.");
    case EISDIR:
        return PlatformResources::text("C'est un dossier.");
    case EIO:
        return PlatformResources::text("Erreur matérielle d'entrée-sortie.");
    case ENAMETOOLONG:
        return PlatformResources::text("Le nom est trop long.");
    case EMFILE:
    case ENFILE:
        return PlatformResources::text("Trop de fichiers sont ouverts.");
    default:
        // An errno without a text of its own is shown by its number: 99 gives "(erreur système
        // 99)".
        return PlatformResources::text("(erreur système %1)").arg(systemError);
    }
}

} // namespace

FileError FileError::writeFailure(const QString& path, int systemError)
{
    Kind kind = Kind::notWritable;
    if (isDiskFull(systemError))
        kind = Kind::diskFull;
    else if (systemError == EFBIG)
        kind = Kind::tooLarge;
    else if (systemError == ENOENT)
        kind = Kind::notFound;
    return {kind, path, systemError};
}

QString FileError::description() const
{
    const QString name = QFileInfo(path).fileName();
    // The errno alone is enough: FileCopy reports a failed copy as ioFailure, and with ENOSPC it
    // is still told here as a full disk. The other way round, a diskFull kind with an unrelated
    // errno takes the ENOSPC reason.
    if (kind == Kind::diskFull || isDiskFull(systemError)) {
        // The reason says which: a full disk or a reached quota.
        return PlatformResources::text("Le fichier « %1 » n'a pas pu être écrit : %2")
            .arg(name, systemReason(isDiskFull(systemError) ? systemError : ENOSPC));
    }
    QString text;
    switch (kind) {
    case Kind::notFound:
        text = PlatformResources::text("Le fichier « %1 » est introuvable.").arg(name);
        break;
    case Kind::notReadable:
        text = PlatformResources::text("Le fichier « %1 » ne peut pas être lu.").arg(name);
        break;
    case Kind::notWritable:
        text = PlatformResources::text("Le fichier « %1 » ne peut pas être écrit.").arg(name);
        break;
    case Kind::tooLarge:
        text = PlatformResources::text("Le fichier « %1 » est trop volumineux.").arg(name);
        break;
    case Kind::ioFailure:
        text = PlatformResources::text("Erreur d'entrée-sortie sur le fichier « %1 ».").arg(name);
        break;
    // Returned above; listed so that the switch names every kind.
    case Kind::diskFull:
        break;
    }
    if (const QString reason = systemReason(systemError); !reason.isEmpty())
        text += QLatin1Char(' ') + reason;
    return text;
}
