#include "Intents/InstanceAddress.h"

#include "Paths/StandardPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/un.h>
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
    // The runtime folder is private by definition; one that is not (a shared folder given by
    // mistake or on purpose) is passed over, as is any folder others could write to.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && StandardPaths::ensurePrivateDirectory(runtime))
        return runtime;
    const QString own = QDir(StandardPaths::dataDirectory()).filePath(QStringLiteral("run"));
    // A socket's path has a length limit; a data folder too deep for it leaves the private
    // folder of this user in the temporary folder, checked like the others.
    if (QFile::encodeName(own).size() + 40 < qsizetype(sizeof(sockaddr_un::sun_path)))
        return own;
    return QDir::temp().filePath(QStringLiteral("ovrane-%1").arg(::geteuid()));
}

QString socketPath(bool forUITests)
{
    return QDir(directory()).filePath(name(forUITests) + QStringLiteral(".socket"));
}

} // namespace InstanceAddress
