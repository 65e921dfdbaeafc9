/*
 * Ties each lookup to the module's single translation context.
 */
#include "Resources/AppResources.h"

#include "Resources/Translation.h"

namespace AppResources {

QString text(const char* french)
{
    return Translation::text(translationContext, french);
}

} // namespace AppResources
