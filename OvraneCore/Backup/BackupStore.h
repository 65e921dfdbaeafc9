#pragma once

#include "Backup/BackupBlobStore.h"
#include "Backup/BackupError.h"
#include "Backup/BackupFile.h"
#include "Backup/BackupManifest.h"
#include "Backup/BackupRestoreSummary.h"
#include "Concurrency/CancellationToken.h"
#include "Core/Result.h"
#include "Persistence/PersistenceError.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <QUrl>

#include <optional>

class ModelContext;
class Object3D;
class FilamentSpool;

// One backup directory: manifest files named by time and reason beside the "thumbnails" blob
// folder. Writes a backup (a snapshot of the catalogue in one read transaction, its
// thumbnails as blobs, the manifest written atomically, then rotation and pruning), lists,
// rotates, prunes, deletes, reads and restores. Write, rotation, pruning and deletion hold the
// directory's lock, so a pruning never meets a backup whose blobs are stored and whose
// manifest is not written yet. Other items of the directory are never touched.
class BackupStore {
public:
    // Creates the directory and its blob folder when missing.
    static Result<BackupStore, FileError> open(const QString& directory);

    QString directory() const { return m_directory; }
    BackupBlobStore& thumbnails() { return m_thumbnails; }
    const BackupBlobStore& thumbnails() const { return m_thumbnails; }

    // Writes one backup dated `date` (a later free second when a copy of that second exists),
    // then rotates with the time zone and prunes. `pinned` names files the rotation must keep
    // (the copy about to be restored). Reads the catalogue only. A copy cancelled before its
    // manifest is on disk stops between its steps and leaves nothing behind, as a failed one;
    // cancelled after, it stands and the rotation and pruning stop (the next copy does them).
    Result<BackupFile, BackupError> write(BackupReason reason, const QDateTime& date, const QString& appVersion,
                                          ModelContext& context, const QSet<QString>& pinned = {},
                                          const QTimeZone& timeZone = QTimeZone::systemTimeZone(),
                                          const CancellationToken& cancel = CancellationToken::none());
    // The manifest of the catalogue, storing its thumbnails in the blob folder.
    Result<BackupManifest, BackupError> snapshot(BackupReason reason, const QDateTime& date, const QString& appVersion,
                                                 ModelContext& context,
                                                 const CancellationToken& cancel = CancellationToken::none());
    // The backup files, newest first; empty when the directory cannot be listed.
    QList<BackupFile> list() const;
    // Deletes the files the rotation does not keep, then prunes. Once `cancel` is raised it
    // stops between two files and does not prune.
    void rotate(const QDateTime& now, const QTimeZone& timeZone, const QSet<QString>& alwaysKeep = {},
                const CancellationToken& cancel = CancellationToken::none());
    // Removes the blobs no manifest names; removes nothing when any manifest cannot be read or
    // once `cancel` is raised while the manifests are read. False in those cases.
    bool pruneThumbnails(const CancellationToken& cancel = CancellationToken::none());
    // Removes a backup file, then prunes.
    Result<void, BackupError> remove(const BackupFile& file);
    static Result<BackupManifest, BackupError> read(const QString& path) { return BackupManifest::read(path); }

    // Due when there is no copy of the present or the newest one is at least a day old.
    // Copies dated after `now` (a clock set back) do not hold the daily copy back.
    bool isBackupDue(const QDateTime& now) const;
    Result<std::optional<BackupFile>, BackupError> backUpIfDue(const QDateTime& now, ModelContext& context);

    // The application's version, written into manifests (empty when it has none).
    static QString currentAppVersion();

    // Merges a manifest into the context additively and never saves (the caller saves or rolls
    // back). Fails only when a fetch fails.
    Result<BackupRestoreSummary, BackupError> restore(const BackupManifest& manifest, ModelContext& context);
    // The URL of a file that exists now: the bookmark's target, else the fallback; nil when
    // neither exists.
    static std::optional<QUrl> reachableFileURL(const std::optional<QByteArray>& bookmarkData,
                                                const std::optional<QUrl>& fallback);
    // A location restored from a backup file is kept only as an absolute, normalised local
    // file URL; anything else (another scheme, a relative or ".." path) is dropped.
    static std::optional<QUrl> acceptedFileURL(const std::optional<QUrl>& url);

private:
    BackupStore(QString directory, BackupBlobStore thumbnails)
        : m_directory(std::move(directory)), m_thumbnails(std::move(thumbnails))
    {
    }
    void rotateLocked(const QDateTime& now, const QTimeZone& timeZone, const QSet<QString>& alwaysKeep,
                      const CancellationToken& cancel);
    bool pruneLocked(const CancellationToken& cancel = CancellationToken::none());
    void removeLeftovers() const;
    void completeObject(Object3D& object, const BackupManifest::ObjectRecord& record, ModelContext& context,
                        const QHash<QString, FilamentSpool*>& spools, BackupRestoreSummary& summary);
    Object3D* makeObject(const BackupManifest::ObjectRecord& record, ModelContext& context,
                         const QHash<QString, FilamentSpool*>& spools, BackupRestoreSummary& summary);
    void restoreThumbnail(Object3D& object, const BlobDigest& digest, BackupRestoreSummary& summary);

    QString m_directory;
    BackupBlobStore m_thumbnails;
};
