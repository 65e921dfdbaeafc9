#pragma once

#include "Cloud/CloudFolderError.h"
#include "Core/Result.h"

#include <QString>

class UserDefaults;

// The user-chosen cloud folder: a folder that a sync client of the user's choice replicates
// between machines. The catalogue will mirror its changes there; files kept "in the cloud"
// are files under it. For now this holds the folder's setting and its configuration check.
namespace CloudFolder {

// The user-defaults key of the chosen folder's absolute path.
inline constexpr const char* pathKey = "ovrane.cloudFolderPath";

// The chosen folder, as stored; empty when none.
QString configuredPath(const UserDefaults& defaults);

// The folder, cleaned, when it is set, exists, is a folder and can be written (a file is made
// and removed to be sure); otherwise why not.
Result<QString, CloudFolderError> check(const QString& path);

// Whether `filePath` lies under the folder `root` (both absolute; compared after cleaning, so
// "/a/bc" is not under "/a/b"). False when root is empty.
bool contains(const QString& root, const QString& filePath);

} // namespace CloudFolder
