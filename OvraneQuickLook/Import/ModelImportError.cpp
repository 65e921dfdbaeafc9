/*
 * Turns an error's kind into the sentence shown to the user, putting the payload in where the text
 * has a %1; the other kinds carry an empty payload.
 */
#include "Import/ModelImportError.h"

#include <QCoreApplication>

namespace OvraneQuickLook {

QString ModelImportError::errorDescription() const
{
    // The class is no QObject, so the translation context is named here.
    auto tr = [](const char* text) { return QCoreApplication::translate("OvraneQuickLook", text); };
    switch (kind_) {
    case Kind::unsupportedFormat:
        return tr("Format non pris en charge : %1").arg(payload_);
    case Kind::invalidFile:
        return tr("Fichier 3D invalide : %1").arg(payload_);
    case Kind::archive:
        return tr("Package 3MF invalide : %1").arg(payload_);
    case Kind::missingGeometry:
        return tr("Aucune géométrie exploitable n’a été trouvée.");
    case Kind::tooLarge:
        return tr("Fichier trop volumineux pour un aperçu.");
    case Kind::cancelled:
        return tr("La lecture a été annulée.");
    case Kind::unreadable:
        return tr("Le fichier n’a pas pu être lu : %1").arg(payload_);
    }
    // Reached only if kind_ holds no listed value.
    return {};
}

} // namespace OvraneQuickLook
