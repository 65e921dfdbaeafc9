#include "Bookmarks/BookmarkError.h"

#include <QCoreApplication>

QString BookmarkError::description() const
{
    switch (kind) {
    case Kind::notFound:
        return QCoreApplication::translate("Platform", "Le fichier « %1 » est introuvable.").arg(path);
    case Kind::malformed:
        return QCoreApplication::translate("Platform", "Le signet du fichier n'est pas lisible.");
    }
    return {};
}
