/*
 * Looks texts up through the shared Translation helper under one fixed context.
 */
#include "Resources/PlatformResources.h"

#include "Resources/Translation.h"

namespace PlatformResources {

QString text(const char* french)
{
    return Translation::text(translationContext, french);
}

} // namespace PlatformResources
