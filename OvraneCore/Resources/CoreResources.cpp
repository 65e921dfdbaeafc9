/*
 * Passes the module's text lookups and translation set-up to Translation under one shared context.
 */
#include "Resources/CoreResources.h"

#include "Resources/Translation.h"

#include <mutex>

namespace CoreResources {

QString text(const char* french)
{
    return Translation::text(translationContext, french);
}

QString text(const char* french, int count)
{
    return Translation::text(translationContext, french, count);
}

void installTranslation(const QLocale& locale)
{
    static std::once_flag once;
    // Capturing locale by reference works because call_once runs the lambda before it returns.
    std::call_once(once, [&locale] {
        Translation::install(locale, QStringLiteral("ovranecore"), QStringLiteral(":/OvraneCore/translations"));
    });
}

} // namespace CoreResources
