#include "ImportExport/PathResolver.h"

#include <QDir>
#include <QFile>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace {

std::optional<QString> realPath(const QString& path)
{
    char buffer[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), buffer))
        return std::nullopt;
    return QFile::decodeName(buffer);
}

} // namespace

QString PathResolver::resolveFolder(const QString& folder)
{
    const auto found = m_folders.constFind(folder);
    if (found != m_folders.cend())
        return *found;
    QString resolved;
    if (const std::optional<QString> real = realPath(folder)) {
        resolved = *real;
    } else {
        // A missing folder: its parent is resolved, the rest stays as written.
        const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
        resolved = slash <= 0 ? folder : resolveFolder(folder.left(slash)) + folder.mid(slash);
    }
    m_folders.insert(folder, resolved);
    return resolved;
}

QString PathResolver::resolve(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || clean.size() == 1)
        return clean;
    const QString folder = slash == 0 ? QStringLiteral("/") : resolveFolder(clean.left(slash));
    const QString candidate = (folder == QLatin1String("/") ? QString() : folder) + clean.mid(slash);
    struct stat info {};
    if (::lstat(QFile::encodeName(candidate).constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (const std::optional<QString> real = realPath(candidate))
            return *real;
    }
    return candidate;
}
