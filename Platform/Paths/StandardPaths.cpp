#include "Paths/StandardPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace StandardPaths {

namespace {
QString underGeneric(QStandardPaths::StandardLocation location)
{
    // Generic locations do not depend on the application or organisation names, so the
    // folders are the same for the application, its tools and its tests.
    return QStandardPaths::writableLocation(location) + QStringLiteral("/Ovrane");
}
} // namespace

QString dataDirectory() { return underGeneric(QStandardPaths::GenericDataLocation); }
QString cacheDirectory() { return underGeneric(QStandardPaths::GenericCacheLocation); }
QString configDirectory() { return underGeneric(QStandardPaths::GenericConfigLocation); }

bool ensureDirectory(const QString& path)
{
    return QDir().mkpath(path);
}

bool ensurePrivateDirectory(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        return false;
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    return ::lstat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
           && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

} // namespace StandardPaths
