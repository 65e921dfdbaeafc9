/*
 * Gives the text shown for a failed classification, looked up through Translation.
 */
#include "Vision/VisionError.h"

#include "Resources/Translation.h"

QString VisionError::description() const
{
    switch (m_kind) {
    case Kind::emptyImage:
        break;
    }
    return Translation::text("Platform", "L'image à classer ne montre aucun objet.");
}
