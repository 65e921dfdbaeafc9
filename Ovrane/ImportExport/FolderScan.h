#pragma once

#include "Concurrency/CancellationError.h"
#include "Concurrency/CancellationToken.h"
#include "Bookmarks/MountTable.h"
#include "Core/Result.h"
#include "ImportExport/DiscoveredFile.h"
#include "ImportExport/SkippedFiles.h"

#include <QSet>
#include <QString>

#include <functional>
#include <string>
#include <vector>

// The walk of a folder for model files, on the calling thread (never the GUI thread). It works
// on descriptors (openat, fdopendir, fstatat) so a folder is opened once however deep it lies:
// - entries whose name begins with a full stop are skipped, folders with all they hold;
// - symbolic links are never followed into folders; a link is taken as a file only when it
//   leads to a regular file inside the scanned folder (a link named like a model file that
//   leads to a folder, a device or nowhere is no model file; one that leads out of the folder
//   is counted as unreadable: an import takes only what lies in the folder chosen);
// - the excluded folders (excludedFolderPaths) are not entered;
// - a file is kept when its extension, lower-cased, is enabled; it is then bookmarked;
// - a folder that cannot be opened, an entry whose status cannot be read, a file this account
//   cannot read and a file that cannot be bookmarked are passed over as unreadable;
// - a file of a format the catalogue takes but the user turned off, and one of another model
//   format (ImportManager's unreadModelExtensions), are passed over and named as such; any
//   other file is no model and passes unnoticed;
// - the token is polled at every entry; progress(n) is called on this thread after each file
//   kept, with the number kept so far.
namespace FolderScan {

struct Result {
    std::vector<DiscoveredFile> files; // in walk order: a folder's entries before its subfolders'
    SkippedFiles skipped;              // named by their path inside the folder
};

// A folder that cannot be opened at all gives an empty result. `otherModelExtensions` are the
// formats named as unread (lower-case, without the dot).
::Result<Result, CancellationError> scan(const QString& folder, const QSet<QString>& enabledExtensions,
                                         const CancellationToken& token = CancellationToken::none(),
                                         const std::function<void(int)>& progress = {},
                                         const QSet<QString>& otherModelExtensions = {});

// The user's media folders that the scan does not enter when they lie strictly inside the
// scanned folder: the XDG music, pictures and videos folders (from user-dirs.dirs, else
// Music, Pictures and Videos in the home folder), and the home folder's Library, Music,
// Pictures and Movies. A scan of one of them, or of a folder inside one, goes on normally.
QSet<QString> excludedFolderPaths(const QString& folder);

// One entry met by walk(): the descriptor of its folder, its name there, its type as listed
// (DT_REG, DT_LNK, DT_UNKNOWN…) and its absolute path.
struct Entry {
    int folderFd;
    const char* name;
    unsigned char type;
    const std::string& path;
};
// The walk itself: every non-hidden entry that is not a folder walked into is visited (links
// included, never followed into folders); the excluded folders are not entered; a folder that
// cannot be opened or listed is handed to `unreadable` with its absolute path. False when the
// token stopped it.
bool walk(const QString& folder, const QSet<QString>& excludedFolders, const CancellationToken& token,
          const std::function<void(const Entry&)>& visit, const std::function<void(const std::string&)>& unreadable);

// What examine() found at a path.
enum class FileStatus { modelFile, notRegular, unreadable };
// The status of the file at `name` relative to the folder descriptor (AT_FDCWD with an
// absolute name), following a link, and when it is a regular file this account can read, its
// bookmark (a file it cannot read is unreadable: it could never be shown); `path` is the
// absolute, clean path it is known by. Fills `file` only for a model file.
FileStatus examine(int folderFd, const char* name, const QString& path, const QList<MountEntry>& mounts,
                   DiscoveredFile& file);

// The home folder of the account running the process (the password database), else $HOME.
QString realHomeDirectory();

} // namespace FolderScan
