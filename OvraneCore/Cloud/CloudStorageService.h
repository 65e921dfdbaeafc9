#pragma once

#include "Defaults/StoredSetting.h"
#include "Bookmarks/BookmarkError.h"
#include "Cloud/CloudFolder.h"
#include "Cloud/CloudStorageError.h"
#include "Core/Result.h"
#include "Store/Object3D.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class ModelContext;
class UserDefaults;

// Model files kept in the user's cloud folder (CloudFolder: the folder a sync client replicates
// between machines). The service remembers the folder, finds a model file again inside it when
// its recorded location stops answering, copies a model file into it and marks the record as
// stored there, and gives a record back its original location, removing the copy. It reads and
// writes the record's own location and bookmark fields (not this machine's bookmarks), and
// lives on the main thread: only the file work of a copy runs on the thread pool.
//
// The application holds one, over its defaults (LaunchEnvironment::sharedCloudStorage).
// Bookmarks grant access by themselves on this desktop, so no access is started or stopped.
class CloudStorageService : public QObject {
    Q_OBJECT

public:
    // The user-defaults keys: the folder (shared with the catalogue's mirroring, CloudFolder)
    // and whether the notice about files kept twice was shown.
    static constexpr const char* cloudFolderKey = CloudFolder::pathKey;
    static constexpr const char* cloudFolderBookmarkKey = CloudFolder::bookmarkKey;
    static constexpr const char* duplicateStorageNoticeShownKey = StoredSettings::duplicateStorageNoticeShown.key;

    // Moves an item to the desktop's trash; false when it could not.
    using Trash = std::function<bool(const QString& path)>;

    // A file found in the folder, with a bookmark of it (none when one could not be made).
    struct Located {
        QUrl url;
        std::optional<QByteArray> bookmark;
    };

    explicit CloudStorageService(UserDefaults& defaults, QObject* parent = nullptr);

    // The chosen folder: where its bookmark leads, else its stored path; none when not chosen.
    std::optional<QUrl> cloudFolderURL() const;
    // Remembers the folder (bookmark, then path); the bookmark error when it cannot be made,
    // and then nothing is stored.
    Result<void, BookmarkError> setCloudFolder(const QUrl& folder);

    // Where the record's file would lie in the folder: the part of its path after the last
    // component named like the folder, put under the folder. None without a location, folder
    // or such a component, or when nothing lies there or it lies outside the folder (through
    // a link). The record is not changed.
    std::optional<Located> locateInCloudFolder(const Object3D& object) const;
    // The same, and when found the record points at it: file URL, the bookmark of its state
    // (the cloud copy's or the device one; none when it could not be made), not missing. Does
    // not save.
    bool relinkFromCloudFolder(Object3D& object);

    // Copies the record's file into the folder under a free name, then (on the main thread)
    // records the copy: the former location as original, the copy as location and its bookmark
    // as the cloud bookmark, stored on the cloud; and saves the context. The source is never
    // moved or changed. `done` receives the copy's URL or why not, on this object's thread; it
    // is not called when this service goes first. Without a file access, the record's own.
    void copyToCloudFolder(Object3D& object, std::optional<Object3D::FileAccess> fileAccess, ModelContext& context,
                            std::function<void(Result<QUrl, CloudStorageError>)> done);

    // Points a record stored in the folder back at its original file and removes the copy
    // (to the trash; deleted when the trash refuses it); saves the context. Refused, with
    // nothing changed, when nothing lies at the original location any more. Only an item
    // inside the chosen folder, and not the original file itself, is ever removed.
    Result<void, CloudStorageError> restoreToOriginalLocation(Object3D& object, ModelContext& context);

    bool hasShownDuplicateStorageNotice() const;
    void markDuplicateStorageNoticeShown();

    // The trash the copies go to; QFile::moveToTrash unless a test puts another.
    void setTrash(Trash trash) { m_trash = std::move(trash); }

    // The components of `file`'s clean path after the last one equal to `folderName`; empty
    // when the name is empty, absent, or the path's last component.
    static QStringList relativeComponents(const QUrl& file, const QString& folderName);
    // The first free name for the source in the folder (its own name, then base_1.ext up to
    // base_99.ext), and copies it there without ever replacing an item; tooManyConflicts when
    // all are taken, copyFailed when the copy fails.
    static Result<QString, CloudStorageError> copyUnderFreeName(const QString& source, const QString& folder);

private:
    // Removes the copy at `path`: to the trash, else deleted; failures are ignored.
    void removeCloudCopy(const QString& path) const;

    UserDefaults& m_defaults;
    Trash m_trash;
};
