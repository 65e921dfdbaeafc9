/*
 * Gives cancelled work one fixed French sentence, whatever was cancelled.
 */
#include "Concurrency/CancellationError.h"

#include "Resources/PlatformResources.h"

QString CancellationError::description() const
{
    return PlatformResources::text("L'opération a été annulée.");
}
