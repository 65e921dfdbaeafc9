#pragma once

#include "Backup/BlobDigest.h"
#include "Core/Result.h"
#include "Core/UserFacingError.h"
#include "Files/FileError.h"

#include <QByteArray>
#include <QSet>
#include <QString>

// The blob folder of a backup directory ("thumbnails"): one file per distinct thumbnail,
// named by the SHA-256 of its bytes, in a subfolder named by the digest's first two
// characters. The folder is the whole state: any number of stores on one folder see the same
// blobs. A blob is written atomically once and never rewritten.
class BackupBlobStore {
public:
    struct StoreError {
        enum class Kind { missing, corrupted };
        Kind kind = Kind::missing;
        BlobDigest digest;
        QString description() const;
        bool isCancellation() const { return false; }
        bool operator==(const StoreError&) const = default;
    };

    // Creates the folder (with its parents) when it does not exist.
    static Result<BackupBlobStore, FileError> open(const QString& directory);

    QString directory() const { return m_directory; }
    QString path(const BlobDigest& digest) const;

    // Stores the bytes unless a blob of their digest exists (then nothing is read or written).
    // The new file is not flushed to disk one by one: call syncToDisk() once before a
    // manifest that names it is committed.
    Result<BlobDigest, FileError> put(QByteArrayView bytes);
    // The same with the digest already computed.
    Result<BlobDigest, FileError> put(const BlobDigest& digest, QByteArrayView bytes);
    // The bytes, checked against their digest.
    Result<QByteArray, StoreError> get(const BlobDigest& digest) const;
    bool contains(const BlobDigest& digest) const;
    // Every valid digest name found in the folder, at any depth.
    QSet<BlobDigest> storedDigests() const;
    // Removes the blobs not kept, then the empty subfolders; the number it tried to remove.
    int prune(const QSet<BlobDigest>& keeping) const;
    qint64 totalBytes() const;
    // Flushes the blobs written so far by this store to disk (one syncfs of the folder's
    // filesystem); true when nothing needed it or it succeeded.
    bool syncToDisk();
    // The blobs one copy writes: from beginCopy() on, every blob this store writes is noted;
    // discardCopy() removes them again (the copy failed, so no manifest names them, and a full
    // disk gets its space back), endCopy() keeps them. Only under the backup directory lock.
    void beginCopy() { m_written.clear(); }
    void discardCopy();
    void endCopy() { m_written.clear(); }
    // Removes the temporary files that a write interrupted by a crash left behind. Only call
    // while no other writer works on the folder (under the backup directory lock).
    void removeLeftovers() const;

private:
    explicit BackupBlobStore(QString directory) : m_directory(std::move(directory)) {}
    QString m_directory;
    bool m_unsynced = false;
    QList<BlobDigest> m_written;
};

static_assert(UserFacingError<BackupBlobStore::StoreError>);
