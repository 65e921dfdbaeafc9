#include "ModelIO/ModelIOError.h"

#include <QCoreApplication>
#include <QFileInfo>

QString ModelIOError::description() const
{
    const QString name = QFileInfo(path).fileName();
    switch (kind) {
    case Kind::unsupportedFormat:
        return QCoreApplication::translate("Platform", "Le format « %1 » n'est pas pris en charge.").arg(detail);
    case Kind::unreadable:
        if (failure != ReaderFailure::none)
            return QCoreApplication::translate("Platform", "Le fichier « %1 » ne peut pas être lu : %2.").arg(name, readerFailureText(failure));
        return QCoreApplication::translate("Platform", "Le fichier « %1 » ne peut pas être lu.").arg(name);
    case Kind::binaryLayer:
        return QCoreApplication::translate("Platform", "Le fichier « %1 » contient une couche USD binaire, illisible sur ce système.").arg(name);
    case Kind::tooLarge:
        return QCoreApplication::translate("Platform", "Le fichier « %1 » est trop lourd pour être chargé.").arg(name);
    case Kind::cancelled:
        return QCoreApplication::translate("Platform", "L'opération a été annulée.");
    case Kind::writeFailed:
        return QCoreApplication::translate("Platform", "Le fichier « %1 » ne peut pas être écrit.").arg(name);
    }
    return {};
}
