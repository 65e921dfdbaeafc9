/*
 * Walks a folder tree through open descriptors and describes each readable model file with its
 * bookmark, size, dates and resolved path. walk keeps a stack of opened folders and reports
 * entries through callbacks. scan supplies them: it filters by extension first, so that only
 * matching names reach examine and its system calls, then settles the resolved path. Entries are
 * examined relative to their folder's descriptor, so that work must happen inside the callback. A
 * cancelled walk yields an error in place of the files found so far.
 */
#include "ImportExport/FolderScan.h"

#include "Bookmarks/Bookmark.h"
#include "Formats/ModelFileFormat.h"
#include "ImportExport/PathResolver.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTimeZone>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

namespace {

// The enabled extensions as lower-case bytes, compared with a file name's last suffix.
class ExtensionFilter {
public:
    explicit ExtensionFilter(const QSet<QString>& extensions)
    {
        for (const QString& extension : extensions)
            m_extensions.insert(extension.toLower().toStdString());
    }
    // Looks at the text after the last dot: "part.STL" is tested as "stl" and "a.tar.gz" as "gz",
    // while ".stl" and "part." are refused. Only ASCII letters are lowered here.
    bool accepts(const char* name) const
    {
        const char* dot = std::strrchr(name, '.');
        if (!dot || dot == name || dot[1] == '\0')
            return false;
        std::string suffix(dot + 1);
        for (char& c : suffix) {
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        }
        return m_extensions.count(suffix) != 0;
    }

private:
    std::unordered_set<std::string> m_extensions;
};

std::optional<QDateTime> dateOf(const struct statx_timestamp& stamp)
{
    // Seconds and nanoseconds become milliseconds: 1 s and 500000000 ns give 1500; the rest is cut
    // off.
    return QDateTime::fromMSecsSinceEpoch(qint64(stamp.tv_sec) * 1000 + stamp.tv_nsec / 1000000, Qt::UTC);
}

// The descriptor is open but not closed by a destructor: whoever takes a Folder off the stack must
// close it or hand it to fdopendir. The path is empty for "/" so that joining gives "/usr", not
// "//usr".
struct Folder {
    int fd;
    std::string path; // absolute, without a trailing slash (empty for "/")
};

} // namespace

// Returns false only when cancelled. A root that cannot be opened gives true, with no entry
// visited and nothing reported.
bool FolderScan::walk(const QString& folder, const QSet<QString>& excludedFolders, const CancellationToken& token,
                      const std::function<void(const Entry&)>& visit,
                      const std::function<void(const std::string&)>& unreadable)
{
    std::unordered_set<std::string> excluded;
    for (const QString& path : excludedFolders)
        excluded.insert(QFile::encodeName(path).toStdString());
    const std::string rootPath = QFile::encodeName(folder).toStdString();
    // Unlike the subfolders below, the root may itself be a symbolic link, as O_NOFOLLOW is not
    // set.
    const int rootFd = ::open(rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return true;
    std::vector<Folder> pending{{rootFd, rootPath == "/" ? std::string() : rootPath}};
    std::string path;
    while (!pending.empty()) {
        // Moved out before the pop, since pushing subfolders later can reallocate the vector.
        Folder current = std::move(pending.back());
        pending.pop_back();
        // On success the stream owns the descriptor and closedir closes it; on failure it is still
        // ours to close.
        DIR* dir = ::fdopendir(current.fd);
        if (!dir) {
            ::close(current.fd);
            unreadable(current.path);
            continue;
        }
        // Marks where this folder's subfolders begin. Pushed as a, b, c, they are reversed at the
        // end to c, b, a, so a is popped next and its whole subtree is walked before b.
        const std::size_t firstChild = pending.size();
        while (true) {
            if (token.isCancelled()) {
                ::closedir(dir);
                // The waiting folders are already open, so their descriptors would leak without
                // this loop.
                for (Folder& left : pending)
                    ::close(left.fd);
                return false;
            }
            // readdir returns null both at the end and on failure, and only errno tells them
            // apart, so it is cleared before each call.
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                if (errno != 0)
                    unreadable(current.path);
                break;
            }
            const char* name = entry->d_name;
            if (name[0] == '.')
                continue; // hidden entries, "." and ".."
            // One string is reused for all entries: a callback that wants to keep the path must
            // copy it.
            path.assign(current.path).append(1, '/').append(name);
            const unsigned char type = entry->d_type;
            // Some file systems report no type. Opening the entry as a folder then settles the
            // question; with O_NOFOLLOW a link to a folder is not entered, which also rules out
            // loops through links.
            if (type == DT_DIR || type == DT_UNKNOWN) {
                const int fd = ::openat(current.fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (fd >= 0) {
                    // An excluded folder is closed and passed over without a report, and so is
                    // everything below it.
                    if (excluded.count(path))
                        ::close(fd);
                    else
                        pending.push_back({fd, path});
                    continue;
                }
                if (type == DT_DIR || errno == EACCES) {
                    unreadable(path); // a folder that cannot be opened
                    continue;
                }
                // Not a folder (ENOTDIR, ELOOP for a link): an entry like any other.
            }
            visit(Entry{current.fd, name, type, path});
        }
        ::closedir(dir);
        // Subfolders are walked in the order they were listed.
        std::reverse(pending.begin() + std::ptrdiff_t(firstChild), pending.end());
    }
    return true;
}

::Result<FolderScan::Result, CancellationError> FolderScan::scan(const QString& folder, const QSet<QString>& enabledExtensions,
                                                                 const CancellationToken& token,
                                                                 const std::function<void(int)>& progress,
                                                                 const QSet<QString>& otherModelExtensions)
{
    Result result;
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const ExtensionFilter filter(enabledExtensions);
    const ExtensionFilter disabled(ModelFileFormat::supportedExtensions() - enabledExtensions);
    const ExtensionFilter unread(otherModelExtensions);
    const QList<MountEntry> mounts = MountTable::system().mounts();
    PathResolver resolver;
    const QString resolvedRoot = root == QLatin1String("/") ? QString() : resolver.resolve(root);
    // With the root "/home/x/Models" the length is 14, and "/home/x/Models/a/b.stl" is named
    // "a/b.stl". For "/" it is 0, so the same cut at one past the length removes just the slash.
    const qsizetype rootLength = root == QLatin1String("/") ? 0 : root.size();
    // The name the user is told: the path inside the chosen folder (the folder's own name for
    // the folder itself).
    const auto nameOf = [&root, rootLength](const std::string& path) {
        if (path.size() <= std::size_t(rootLength))
            return QDir(root).dirName();
        return QFile::decodeName(QByteArray::fromStdString(path)).mid(rootLength + 1);
    };
    const auto unreadable = [&](const std::string& path) { result.skipped.add(SkippedFiles::Reason::unreadable, nameOf(path)); };

    const bool completed = walk(root, excludedFolderPaths(root), token, [&](const Entry& entry) {
        // A name that passes none of the three filters is no model file and leaves no trace in the
        // result.
        if (!filter.accepts(entry.name)) {
            if (disabled.accepts(entry.name))
                result.skipped.add(SkippedFiles::Reason::disabledFormat, nameOf(entry.path));
            else if (unread.accepts(entry.name))
                result.skipped.add(SkippedFiles::Reason::unknownFormat, nameOf(entry.path));
            return;
        }
        const QString filePath = QFile::decodeName(QByteArray::fromRawData(entry.path.data(), qsizetype(entry.path.size())));
        DiscoveredFile file;
        const FileStatus status = examine(entry.folderFd, entry.name, filePath, mounts, file);
        if (status == FileStatus::unreadable)
            unreadable(entry.path); // a dangling link, a file gone meanwhile or locked, no bookmark
        // What is left here is not a regular file, such as a pipe or a folder link with a model
        // extension; it is dropped without a note.
        if (status != FileStatus::modelFile)
            return;
        // A link is resolved on its own; any other file lies in folders reached without links
        // below the root, so its resolved path follows from the root's.
        if (entry.type == DT_LNK || entry.type == DT_UNKNOWN) {
            // An entry of unknown type may be a link, so it is resolved too. The slash in the test
            // below keeps a link from "/a/Models" to "/a/Models2/x.stl" outside; with "/" as root,
            // everything is inside.
            file.resolvedPath = resolver.resolve(filePath);
            // The import takes what lies in the chosen folder: a link out of it (to a key, a
            // file of another account) is passed over and counted.
            if (!resolvedRoot.isEmpty() && !file.resolvedPath.startsWith(resolvedRoot + QLatin1Char('/'))) {
                unreadable(entry.path);
                return;
            }
        } else {
            // If "/home/x/Models" resolves to "/data/Models", then "/home/x/Models/a/b.stl"
            // becomes "/data/Models/a/b.stl" without another lookup.
            file.resolvedPath = resolvedRoot + filePath.mid(rootLength);
        }
        result.files.push_back(std::move(file));
        if (progress)
            progress(int(result.files.size()));
    }, unreadable);
    if (!completed)
        return fail(CancellationError{});
    return result;
}

// Fills the file only after the last check has passed, so on any other status it is left
// untouched.
FolderScan::FileStatus FolderScan::examine(int folderFd, const char* name, const QString& path,
                                           const QList<MountEntry>& mounts, DiscoveredFile& file)
{
    struct statx status {};
    const unsigned mask = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_BTIME;
    // Links are followed: size, dates and inode are those of the target, and a dangling link fails
    // here.
    if (::statx(folderFd, name, AT_STATX_SYNC_AS_STAT, mask, &status) != 0)
        return FileStatus::unreadable;
    if (!S_ISREG(status.stx_mode))
        return FileStatus::notRegular;
    // AT_EACCESS checks with the effective user and group, as opening the file would, not the real
    // ones.
    if (::faccessat(folderFd, name, R_OK, AT_EACCESS) != 0)
        return FileStatus::unreadable;
    auto bookmark = Bookmark::create(path, quint64(::makedev(status.stx_dev_major, status.stx_dev_minor)),
                                     quint64(status.stx_ino), mounts);
    if (!bookmark)
        return FileStatus::unreadable;
    file.path = path;
    file.bookmarkData = std::move(*bookmark);
    file.fileSize = qint64(status.stx_size);
    // Not every file system records a creation time. The returned mask says whether it was filled
    // in; without the test, a missing one would read as 1 January 1970.
    file.creationDate = (status.stx_mask & STATX_BTIME) ? dateOf(status.stx_btime) : std::nullopt;
    file.modificationDate = (status.stx_mask & STATX_MTIME) ? dateOf(status.stx_mtime) : std::nullopt;
    return FileStatus::modelFile;
}

// Keeps only folders strictly below the root: scanning the home folder passes over Music, while
// choosing Music itself scans it.
QSet<QString> FolderScan::excludedFolderPaths(const QString& folder)
{
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    QStringList candidates;
    const QString home = realHomeDirectory();
    for (const char* name : {"Library", "Music", "Pictures", "Movies"})
        candidates.append(home + QLatin1Char('/') + QLatin1String(name));
    // The system's own locations are added because these folders may have other names or places;
    // the set absorbs those that repeat the fixed names.
    for (QStandardPaths::StandardLocation location :
         {QStandardPaths::MusicLocation, QStandardPaths::PicturesLocation, QStandardPaths::MoviesLocation}) {
        const QString path = QStandardPaths::writableLocation(location);
        if (!path.isEmpty())
            candidates.append(path);
    }
    QSet<QString> kept;
    for (const QString& candidate : std::as_const(candidates)) {
        const QString path = QDir::cleanPath(candidate);
        if (path != root && path.startsWith(prefix))
            kept.insert(path);
    }
    return kept;
}

// Asks the account database first, so a changed HOME variable does not alter the result;
// QDir::homePath serves when the account has no usable entry.
QString FolderScan::realHomeDirectory()
{
    if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir && account->pw_dir[0] != '\0')
        return QDir::cleanPath(QFile::decodeName(account->pw_dir));
    return QDir::cleanPath(QDir::homePath());
}
