/*
 * Picks the message by kind: an oversized list has its own sentence, the other kinds share one,
 * and detail is left out.
 */
#include "PropertyList/PropertyListError.h"

#include "Resources/PlatformResources.h"

QString PropertyListError::description() const
{
    switch (kind) {
    case Kind::tooLarge:
        return PlatformResources::text("La liste de propriétés est trop volumineuse.");
    case Kind::tooDeep:
    case Kind::notPropertyList:
    case Kind::wrongKind:
        break;
    }
    return PlatformResources::text("La liste de propriétés n'est pas lisible.");
}
