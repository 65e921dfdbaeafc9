#include "Intents/InstanceAddress.h"

#include "Paths/StandardPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>

#include <unistd.h>

namespace InstanceAddress {

QString name(bool forUITests)
{
    const QByteArray folder = QDir(StandardPaths::dataDirectory()).absolutePath().toUtf8();
    const QByteArray hash = QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(12);
    const QString name = QStringLiteral("ovrane-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
    return forUITests ? name + QStringLiteral("-ui-testing") : name;
}

QString directory()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

QString socketPath(bool forUITests)
{
    return QDir(directory()).filePath(name(forUITests) + QStringLiteral(".socket"));
}

} // namespace InstanceAddress
