#include "Paths/StandardPaths.h"

#include <QDir>
#include <QStandardPaths>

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

} // namespace StandardPaths
