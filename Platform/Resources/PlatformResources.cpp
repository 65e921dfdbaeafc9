#include "Resources/PlatformResources.h"

#include "Text/Translation.h"

namespace PlatformResources {

QString text(const char* french)
{
    return Translation::text(translationContext, french);
}

} // namespace PlatformResources
