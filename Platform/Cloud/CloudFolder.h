#pragma once

#include "Defaults/StoredSetting.h"
#include "Bookmarks/BookmarkError.h"
#include "Cloud/CloudFolderError.h"
#include "Core/Result.h"

#include <QString>

class UserDefaults;

// The user-chosen cloud folder: a folder that a sync client of the user's choice replicates
// between machines. The catalogue will mirror its changes there; model files kept "in the
// cloud" are files under it (CloudStorageService copies them in and takes them out). One
// setting serves both: the folder is remembered as a bookmark, which follows it when its disk
// is mounted elsewhere, and as a plain path for when the bookmark no longer resolves.
namespace CloudFolder {

// The user-defaults keys of the chosen folder's absolute path and of its bookmark.
inline constexpr const char* pathKey = StoredSettings::cloudFolderPath.key;
inline constexpr const char* bookmarkKey = StoredSettings::cloudFolderBookmark.key;

// The chosen folder: where its bookmark leads when it resolves (staleness ignored, the bookmark
// is never rewritten here), else the stored path; empty when none.
QString configuredPath(const UserDefaults& defaults);
// Remembers a folder: its bookmark, then its path. Nothing is stored when the bookmark cannot
// be made (the folder does not exist).
Result<void, BookmarkError> choose(UserDefaults& defaults, const QString& folder);

// The folder, cleaned, when it is set, exists, is a folder and can be written (a file is made
// and removed to be sure); otherwise why not.
Result<QString, CloudFolderError> check(const QString& path);

// Whether `filePath` lies under the folder `root` (both absolute; compared after cleaning, so
// "/a/bc" is not under "/a/b"). False when root is empty.
bool contains(const QString& root, const QString& filePath);

} // namespace CloudFolder
