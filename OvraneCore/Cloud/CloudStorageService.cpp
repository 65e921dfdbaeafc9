#include "Cloud/CloudStorageService.h"

#include "Bookmarks/Bookmark.h"
#include "Concurrency/BackgroundTask.h"
#include "Defaults/UserDefaults.h"
#include "Files/FileCopy.h"
#include "Persistence/ModelContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>

#include <cerrno>
#include <memory>
#include <sys/stat.h>

namespace {

CloudStorageError error(CloudStorageError::Kind kind, const QString& underlying = {})
{
    return CloudStorageError{kind, underlying};
}

std::optional<QByteArray> bookmarkOf(const QUrl& url)
{
    auto bookmark = Bookmark::create(url);
    return bookmark ? std::optional<QByteArray>(*bookmark) : std::nullopt;
}

bool exists(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Whether two paths name the same file (same device and inode).
bool sameFile(const QString& a, const QString& b)
{
    struct stat first {}, second {};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 && ::stat(QFile::encodeName(b).constData(), &second) == 0
        && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Where an item really lies: its folder with links followed, then its own name (a link itself
// is not followed, so removing it never reaches what it points at); empty when its folder does
// not exist.
QString realLocation(const QString& path)
{
    const QFileInfo info(QDir::cleanPath(path));
    const QString folder = info.dir().canonicalPath();
    return folder.isEmpty() ? QString() : QDir::cleanPath(folder + QLatin1Char('/') + info.fileName());
}

// The name after `base` for the n-th conflict: "base_n.ext", or "base_n" when the source has no
// extension (a name ending in a point is refused by some of the systems a sync client serves).
QString numberedName(const QString& base, const QString& extension, int n)
{
    QString name = base + QLatin1Char('_') + QString::number(n);
    if (!extension.isEmpty())
        name += QLatin1Char('.') + extension;
    return name;
}

} // namespace

CloudStorageService::CloudStorageService(UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_trash([](const QString& path) { return QFile::moveToTrash(path); })
{
}

std::optional<QUrl> CloudStorageService::cloudFolderURL() const
{
    const QString path = CloudFolder::configuredPath(m_defaults);
    if (path.isEmpty())
        return std::nullopt;
    return QUrl::fromLocalFile(path);
}

Result<void, BookmarkError> CloudStorageService::setCloudFolder(const QUrl& folder)
{
    return CloudFolder::choose(m_defaults, folder.toLocalFile());
}

QStringList CloudStorageService::relativeComponents(const QUrl& file, const QString& folderName)
{
    if (folderName.isEmpty() || !file.isLocalFile())
        return {};
    const QStringList components = QDir::cleanPath(file.toLocalFile()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const qsizetype found = components.lastIndexOf(folderName);
    if (found < 0 || found == components.size() - 1)
        return {};
    return components.mid(found + 1);
}

std::optional<CloudStorageService::Located> CloudStorageService::locateInCloudFolder(const Object3D& object) const
{
    const std::optional<QUrl> file = object.fileURL();
    const std::optional<QUrl> folder = cloudFolderURL();
    if (!file || !folder)
        return std::nullopt;
    const QString folderPath = QDir::cleanPath(folder->toLocalFile());
    const QStringList suffix = relativeComponents(*file, QFileInfo(folderPath).fileName());
    if (suffix.isEmpty())
        return std::nullopt;
    // A clean path has no "..", but a link inside the folder may lead out of it: the file
    // found must really lie in the folder.
    const QString candidate = folderPath + QLatin1Char('/') + suffix.join(QLatin1Char('/'));
    if (!exists(candidate) || !CloudFolder::contains(QFileInfo(folderPath).canonicalFilePath(), QFileInfo(candidate).canonicalFilePath()))
        return std::nullopt;
    const QUrl url = QUrl::fromLocalFile(candidate);
    return Located{url, bookmarkOf(url)};
}

bool CloudStorageService::relinkFromCloudFolder(Object3D& object)
{
    const std::optional<Located> found = locateInCloudFolder(object);
    if (!found)
        return false;
    object.setFileURL(found->url);
    if (object.isStoredOnCloud())
        object.setCloudBookmarkData(found->bookmark);
    else
        object.setBookmarkData(found->bookmark);
    object.setIsMissing(false);
    return true;
}

Result<QString, CloudStorageError> CloudStorageService::copyUnderFreeName(const QString& source, const QString& folder)
{
    const QFileInfo info(source);
    const QString base = info.completeBaseName();
    const QString extension = info.suffix();
    for (int n = 0; n < 100; ++n) {
        const QString candidate = folder + QLatin1Char('/') + (n == 0 ? info.fileName() : numberedName(base, extension, n));
        if (exists(candidate))
            continue;
        auto copied = FileCopy::copyNew(source, candidate);
        if (copied)
            return candidate;
        if (copied.error().systemError == EEXIST)
            continue; // taken meanwhile, by a sync client or another copy: the next name
        return fail(error(CloudStorageError::Kind::copyFailed, copied.error().description()));
    }
    return fail(error(CloudStorageError::Kind::tooManyConflicts));
}

void CloudStorageService::copyToCloudFolder(Object3D& object, std::optional<Object3D::FileAccess> fileAccess,
                                             ModelContext& context,
                                             std::function<void(Result<QUrl, CloudStorageError>)> done)
{
    using Copied = Result<QString, CloudStorageError>;
    const auto finishNow = [&done](CloudStorageError::Kind kind) {
        if (done)
            done(fail(error(kind)));
    };
    if (!object.fileURL())
        return finishNow(CloudStorageError::Kind::sourceFileNotFound);
    const std::optional<QUrl> folder = cloudFolderURL();
    if (!folder)
        return finishNow(CloudStorageError::Kind::cloudFolderNotConfigured);
    const QString folderPath = QDir::cleanPath(folder->toLocalFile());
    if (!QFileInfo(folderPath).isDir())
        return finishNow(CloudStorageError::Kind::cannotAccessCloudFolder);
    const Object3D::FileAccess access = fileAccess.value_or(Object3D::FileAccess{object.fileURL(), object.activeBookmarkData(), {}, false});

    // The file work (resolving, naming, copying) on the pool of short file work.
    QFuture<std::shared_ptr<Copied>> future = BackgroundTask::run([access, folderPath]() -> Copied {
        const std::optional<QUrl> source = access.resolve();
        if (!source || !source->isLocalFile() || !exists(source->toLocalFile()))
            return fail(error(CloudStorageError::Kind::cannotAccessSourceFile));
        return copyUnderFreeName(source->toLocalFile(), folderPath);
    });
    QPointer<Object3D> target(&object);
    QPointer<ModelContext> records(&context);
    future.then(this, [target, records, done = std::move(done)](const std::shared_ptr<Copied>& copied) {
        const auto finish = [&done](Result<QUrl, CloudStorageError> outcome) {
            if (done)
                done(std::move(outcome));
        };
        if (!*copied)
            return finish(fail(copied->error()));
        if (!target || !records) {
            // The record went while the file was copied: nothing would point at the copy.
            QFile::remove(copied->value());
            return finish(fail(error(CloudStorageError::Kind::sourceFileNotFound)));
        }
        const QUrl destination = QUrl::fromLocalFile(copied->value());
        target->setOriginalFileURL(target->fileURL());
        target->setFileURL(destination);
        target->setIsStoredOnCloud(true);
        target->setCloudBookmarkData(bookmarkOf(destination));
        if (auto saved = records->save(); !saved)
            return finish(fail(error(CloudStorageError::Kind::saveFailed, saved.error().description())));
        finish(destination);
    });
}

void CloudStorageService::removeCloudCopy(const QString& path) const
{
    if (m_trash && m_trash(path))
        return;
    QFile::remove(path);
}

Result<void, CloudStorageError> CloudStorageService::restoreToOriginalLocation(Object3D& object, ModelContext& context)
{
    const std::optional<QUrl> original = object.originalFileURL();
    if (!original)
        return fail(error(CloudStorageError::Kind::noOriginalFileURL));
    const std::optional<QUrl> copy = object.fileURL();
    if (!copy || !object.isStoredOnCloud())
        return fail(error(CloudStorageError::Kind::notStoredOnCloud));
    // The copy may be the only file left: it goes only once the original is there again.
    const QString originalPath = original->isLocalFile() ? QDir::cleanPath(original->toLocalFile()) : QString();
    if (originalPath.isEmpty() || !QFileInfo::exists(originalPath))
        return fail(error(CloudStorageError::Kind::originalFileMissing));
    // Only a copy inside the chosen folder is removed, never the original itself: the record's
    // location may come from a backup or another machine.
    const QString copyPath = copy->isLocalFile() ? realLocation(copy->toLocalFile()) : QString();
    const std::optional<QUrl> folder = cloudFolderURL();
    if (folder && !copyPath.isEmpty() && CloudFolder::contains(QFileInfo(folder->toLocalFile()).canonicalFilePath(), copyPath)
        && !sameFile(copyPath, originalPath))
        removeCloudCopy(copyPath);
    object.setFileURL(*original);
    object.setIsStoredOnCloud(false);
    object.setCloudBookmarkData(std::nullopt);
    if (auto saved = context.save(); !saved)
        return fail(error(CloudStorageError::Kind::saveFailed, saved.error().description()));
    return {};
}

bool CloudStorageService::hasShownDuplicateStorageNotice() const
{
    return m_defaults.boolValue(QString::fromLatin1(duplicateStorageNoticeShownKey)).value_or(false);
}

void CloudStorageService::markDuplicateStorageNoticeShown()
{
    m_defaults.setValue(QString::fromLatin1(duplicateStorageNoticeShownKey), true);
}
