#include "Render/RenderError.h"

#include <QCoreApplication>

QString RenderError::description() const
{
    switch (kind) {
    case Kind::noContext:
        return QCoreApplication::translate("Ovrane", "Impossible de créer un contexte OpenGL pour le rendu 3D.");
    case Kind::unsupportedVersion:
        return QCoreApplication::translate("Ovrane", "Le rendu 3D demande OpenGL 3.3 ou plus récent.");
    case Kind::contextLost:
        return QCoreApplication::translate("Ovrane", "Le contexte OpenGL du rendu 3D a été perdu.");
    case Kind::shaderFailed:
        return QCoreApplication::translate("Ovrane", "Un programme de rendu 3D n’a pas pu être compilé.");
    case Kind::framebufferFailed:
        return QCoreApplication::translate("Ovrane", "La surface de rendu hors écran n’a pas pu être créée.");
    case Kind::invalidRequest:
        return QCoreApplication::translate("Ovrane", "La demande de rendu 3D n’est pas valable.");
    }
    return {};
}
