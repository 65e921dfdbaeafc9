/*
 * Resolves a bookmark to a local path, then classifies that path, testing the cloud folder before
 * the volume. The one-argument detect() supplies the configured folder and the system mount table,
 * and both outcomes pass through kind().
 */
#include "Cloud/FileLocationDetector.h"

#include "Bookmarks/Bookmark.h"
#include "Cloud/CloudFolder.h"
#include "Defaults/UserDefaults.h"

#include <QDir>

std::optional<FileLocationKind> FileLocationDetector::kind(bool isInCloudFolder, const std::optional<VolumeProperties>& volume)
{
    if (isInCloudFolder)
        return FileLocationKind::cloud;
    if (!volume)
        return std::nullopt;
    // Only an explicit false means network; a volume that does not say goes on to the internal
    // test.
    if (volume->isLocal == false)
        return FileLocationKind::network;
    return volume->isInternal == true ? FileLocationKind::local : FileLocationKind::externalDrive;
}

std::optional<FileLocationKind> FileLocationDetector::detect(const QByteArray& bookmarkData, const QString& cloudFolder,
                                                             const MountTable& mounts)
{
    const auto resolved = Bookmark::resolve(bookmarkData, mounts);
    if (!resolved || !resolved->url.isLocalFile())
        return std::nullopt;
    const QString path = QDir::cleanPath(resolved->url.toLocalFile());
    // A match makes the volume irrelevant, so its properties are not looked up.
    if (CloudFolder::contains(cloudFolder, path))
        return kind(true, std::nullopt);
    return kind(false, VolumeProperties::of(path, mounts));
}

std::optional<FileLocationKind> FileLocationDetector::detect(const QByteArray& bookmarkData)
{
    return detect(bookmarkData, CloudFolder::configuredPath(UserDefaults::standard()), MountTable::system());
}
