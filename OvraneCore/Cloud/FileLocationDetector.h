#pragma once

#include "Bookmarks/MountTable.h"
#include "Bookmarks/VolumeProperties.h"
#include "Cloud/FileLocationKind.h"

#include <QByteArray>
#include <QString>

#include <optional>

// On what kind of storage a model file lies, told from its bookmark: the cloud folder, a
// network share, an external disk or this computer's own storage. Stateless; it examines the
// file system, so callers run it off the main thread. Nothing is logged, no error leaves it
// and the bookmark is never rewritten (a stale one is used as it resolves).
namespace FileLocationDetector {

// None when the bookmark does not resolve or its volume cannot be examined. The cloud folder
// is the one the user chose.
std::optional<FileLocationKind> detect(const QByteArray& bookmarkData);
// The same against a given cloud folder (empty: none chosen) and mount table.
std::optional<FileLocationKind> detect(const QByteArray& bookmarkData, const QString& cloudFolder,
                                       const MountTable& mounts);

// The decision once the facts are known: a file in the cloud folder is `cloud` whatever its
// volume says; unknown volume properties give none; a volume that says it is not local is
// `network`; otherwise `local` when it says it is internal, else `externalDrive`.
std::optional<FileLocationKind> kind(bool isInCloudFolder, const std::optional<VolumeProperties>& volume);

} // namespace FileLocationDetector
