#include "Files/FileError.h"

#include "Resources/PlatformResources.h"

#include <QFileInfo>

#include <cstring>

QString FileError::description() const
{
    const QString name = QFileInfo(path).fileName();
    QString text;
    switch (kind) {
    case Kind::notFound:
        text = PlatformResources::text("Le fichier « %1 » est introuvable.").arg(name);
        break;
    case Kind::notReadable:
        text = PlatformResources::text("Le fichier « %1 » ne peut pas être lu.").arg(name);
        break;
    case Kind::notWritable:
        text = PlatformResources::text("Le fichier « %1 » ne peut pas être écrit.").arg(name);
        break;
    case Kind::tooLarge:
        text = PlatformResources::text("Le fichier « %1 » est trop volumineux.").arg(name);
        break;
    case Kind::ioFailure:
        text = PlatformResources::text("Erreur d'entrée-sortie sur le fichier « %1 ».").arg(name);
        break;
    }
    if (systemError != 0)
        text += QLatin1Char(' ') + QString::fromLocal8Bit(std::strerror(systemError));
    return text;
}
