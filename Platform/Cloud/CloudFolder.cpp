/*
 * Stores the chosen cloud folder under two settings, finds it again, and tests that it can be
 * used. Reading prefers the bookmark and drops to the plain path; choosing writes both; check and
 * contains touch no settings and work on the paths they are given.
 */
#include "Cloud/CloudFolder.h"

#include "Bookmarks/Bookmark.h"
#include "Defaults/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

QString CloudFolder::configuredPath(const UserDefaults& defaults)
{
    const QVariant bookmark = defaults.value(QString::fromLatin1(bookmarkKey));
    if (bookmark.typeId() == QMetaType::QByteArray) {
        if (auto resolved = Bookmark::resolve(bookmark.toByteArray()); resolved && resolved->url.isLocalFile())
            return resolved->url.toLocalFile();
    }
    return defaults.stringValue(QString::fromLatin1(pathKey)).value_or(QString());
}

Result<void, BookmarkError> CloudFolder::choose(UserDefaults& defaults, const QString& folder)
{
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    auto bookmark = Bookmark::create(QUrl::fromLocalFile(clean));
    // Returning before either write keeps the previous choice whole.
    if (!bookmark)
        return fail(bookmark.error());
    defaults.setValue(QString::fromLatin1(bookmarkKey), *bookmark);
    defaults.setValue(QString::fromLatin1(pathKey), clean);
    return {};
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
    // Opening creates the file under a unique name; the probe removes it when it goes out of
    // scope.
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
    // Only "/" keeps its trailing slash after cleaning, so the test below would miss "/x", whose
    // character at index 1 is "x".
    if (base == QLatin1String("/"))
        return file.startsWith(QLatin1Char('/')) && file.size() > 1;
    // With base "/a/b", "/a/b/c" has its slash at index 4 and passes; the folder itself is not
    // longer and fails.
    return file.size() > base.size() && file.startsWith(base) && file.at(base.size()) == QLatin1Char('/');
}
