/*
 * Turns each kind of bookmark error into its French message; only the text for notFound includes
 * the path.
 */
#include "Bookmarks/BookmarkError.h"

#include "Resources/PlatformResources.h"

QString BookmarkError::description() const
{
    switch (kind) {
    case Kind::notFound:
        return PlatformResources::text("Le fichier « %1 » est introuvable.").arg(path);
    case Kind::malformed:
        return PlatformResources::text("Le signet du fichier n'est pas lisible.");
    }
    return {};
}
