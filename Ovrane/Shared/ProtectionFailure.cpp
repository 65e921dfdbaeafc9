/*
 * Builds the message for a failed protective copy; an absent or empty detail adds no second line.
 */
#include "Shared/ProtectionFailure.h"

#include "Resources/AppResources.h"

QString ProtectionFailure::description(const std::optional<QString>& detail)
{
    QString text = AppResources::text("La copie de protection n'a pas pu être prise : rien n'a été modifié.");
    if (detail && !detail->isEmpty())
        text += QLatin1Char('\n') + *detail;
    return text;
}
