/*
 * Gives each kind of rendering failure its sentence for the user, fetched through
 * PlatformResources::text; the detail is left out of it.
 */
#include "Render/RenderError.h"

#include "Resources/PlatformResources.h"

QString RenderError::description() const
{
    // Without a default label, a compiler that warns about unhandled enumerators points out a kind
    // added without a sentence.
    switch (kind) {
    case Kind::noContext:
        return PlatformResources::text("Impossible de créer un contexte OpenGL pour le rendu 3D.");
    case Kind::unsupportedVersion:
        return PlatformResources::text("Le rendu 3D demande OpenGL 3.3 ou plus récent.");
    case Kind::contextLost:
        return PlatformResources::text("Le contexte OpenGL du rendu 3D a été perdu.");
    case Kind::shaderFailed:
        return PlatformResources::text("Un programme de rendu 3D n’a pas pu être compilé.");
    case Kind::framebufferFailed:
        return PlatformResources::text("La surface de rendu hors écran n’a pas pu être créée.");
    case Kind::invalidRequest:
        return PlatformResources::text("La demande de rendu 3D n’est pas valable.");
    case Kind::cancelled:
        return PlatformResources::text("Le rendu 3D a été annulé.");
    }
    // Reached only if kind holds none of the enumerators.
    return {};
}
