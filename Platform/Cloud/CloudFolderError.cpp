#include "Cloud/CloudFolderError.h"

#include <QCoreApplication>

QString CloudFolderError::description() const
{
    return QCoreApplication::translate("Platform", "La synchronisation avec le cloud n'est pas disponible.");
}

QString CloudFolderError::failureReason() const
{
    switch (code) {
    case Code::notConfigured:
        return QCoreApplication::translate("Platform", "Aucun dossier cloud n'a été choisi.");
    case Code::notFound:
        return QCoreApplication::translate("Platform", "Le dossier cloud « %1 » est introuvable.").arg(path);
    case Code::notWritable:
        return QCoreApplication::translate("Platform", "Le dossier cloud « %1 » n'est pas accessible en écriture.").arg(path);
    }
    return {};
}
