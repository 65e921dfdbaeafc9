/*
 * Turns the way the worker process ended into a French clause looked up through PlatformResources,
 * with an empty string when there is nothing to say.
 */
#include "ModelIO/ReaderFailure.h"

#include "Resources/PlatformResources.h"

QString readerFailureText(ReaderFailure failure)
{
    switch (failure) {
    case ReaderFailure::none:
        return {};
    case ReaderFailure::memoryLimit:
        return PlatformResources::text("le lecteur a dépassé la mémoire permise");
    case ReaderFailure::timeLimit:
        return PlatformResources::text("la lecture a pris trop de temps");
    case ReaderFailure::stopped:
        return PlatformResources::text("le lecteur s'est arrêté");
    case ReaderFailure::missing:
        return PlatformResources::text("le lecteur de fichiers 3D est introuvable ou ne peut pas démarrer");
    }
    // Reached only by a value outside the enumerators.
    return {};
}
