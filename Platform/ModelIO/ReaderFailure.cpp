#include "ModelIO/ReaderFailure.h"

#include <QCoreApplication>

QString readerFailureText(ReaderFailure failure)
{
    switch (failure) {
    case ReaderFailure::none:
        return {};
    case ReaderFailure::memoryLimit:
        return QCoreApplication::translate("Platform", "le lecteur a dépassé la mémoire permise");
    case ReaderFailure::timeLimit:
        return QCoreApplication::translate("Platform", "la lecture a pris trop de temps");
    case ReaderFailure::stopped:
        return QCoreApplication::translate("Platform", "le lecteur s'est arrêté");
    case ReaderFailure::missing:
        return QCoreApplication::translate("Platform", "le lecteur de fichiers 3D est introuvable ou ne peut pas démarrer");
    }
    return {};
}
