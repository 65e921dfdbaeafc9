/*
 * Maps each error kind to its translated sentence; invalidCommand breaks out of the switch to the
 * final return, which also gives a value outside the enum a text.
 */
#include "Desktop/DesktopEntryError.h"

#include "Resources/Translation.h"

QString DesktopEntryError::description() const
{
    switch (m_kind) {
    case Kind::unreadable:
        return Translation::text("Platform", "Le fichier d'application ne peut pas être lu.");
    case Kind::tooLarge:
        return Translation::text("Platform", "Le fichier d'application est trop grand.");
    case Kind::notAnApplication:
        return Translation::text("Platform", "Ce fichier ne décrit pas une application.");
    case Kind::invalidCommand:
        break;
    }
    return Translation::text("Platform", "La commande de cette application est mal formée.");
}
