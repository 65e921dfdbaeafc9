#include "Cloud/CloudFolder.h"

#include "Defaults/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

QString CloudFolder::configuredPath(const UserDefaults& defaults)
{
    return defaults.stringValue(QString::fromLatin1(pathKey)).value_or(QString());
}

Result<QString, CloudFolderError> CloudFolder::check(const QString& path)
{
    if (path.trimmed().isEmpty())
        return fail(CloudFolderError{CloudFolderError::Code::notConfigured, {}});
    const QString folder = QDir::cleanPath(path);
    const QFileInfo info(folder);
    if (!info.isAbsolute() || !info.isDir())
        return fail(CloudFolderError{CloudFolderError::Code::notFound, folder});
    // Permissions bits do not say everything (read-only mounts, ACLs): try a write.
    QTemporaryFile probe(folder + QStringLiteral("/.ovrane-probe-XXXXXX"));
    if (!probe.open())
        return fail(CloudFolderError{CloudFolderError::Code::notWritable, folder});
    return folder;
}

bool CloudFolder::contains(const QString& root, const QString& filePath)
{
    if (root.isEmpty() || filePath.isEmpty())
        return false;
    const QString base = QDir::cleanPath(root);
    const QString file = QDir::cleanPath(filePath);
    if (base == QLatin1String("/"))
        return file.startsWith(QLatin1Char('/')) && file.size() > 1;
    return file.size() > base.size() && file.startsWith(base) && file.at(base.size()) == QLatin1Char('/');
}
