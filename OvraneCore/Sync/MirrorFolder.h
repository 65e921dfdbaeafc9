#pragma once

#include "Core/Result.h"
#include "Sync/SyncError.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The mirror's folder on disk, `<cloud folder>/Ovrane/catalogue/` (the names are SyncNames'):
// every path the mirror reads, writes, lists or removes is one of its own, given relative to
// that folder ("journal/<device>/<sequence>.seg"). Writes are atomic (a temporary name, then a
// rename); reads are bounded by the caller's limit.
class MirrorFolder {
public:
    explicit MirrorFolder(const QString& cloudFolder);

    // The user's cloud folder, cleaned, and the mirror's folder under it.
    const QString& cloudFolder() const { return m_cloudFolder; }
    const QString& root() const { return m_root; }

    static QString journalOf(const QString& device);
    static QString segmentOf(const QString& device, qint64 sequence);
    static QString snapshotOf(const QString& name);
    static QString descriptionOf(const QString& device);
    static QString thumbnailOf(const QString& digest);

    bool cloudFolderIsDirectory() const;
    bool exists(const QString& relative) const;

    // One item of a folder: its name, whether it is a folder, and when it last changed.
    struct Item {
        QString name;
        bool isFolder = false;
        qint64 modified = 0; // ms since the epoch
    };
    enum class Kinds { files, folders, everything };
    // The items of a folder (none when it cannot be listed), by name.
    QList<Item> list(const QString& relativeFolder, Kinds kinds) const;
    QStringList names(const QString& relativeFolder, Kinds kinds) const;

    // The file's bytes, at most `limit` + 1 of them (so a reader sees when a file is larger
    // than it accepts); none when it cannot be opened.
    std::optional<QByteArray> read(const QString& relative, qint64 limit) const;
    // Written whole under a temporary name, then renamed over the path; the folders on the way
    // are made.
    Result<void, SyncError> write(const QString& relative, const QByteArray& bytes) const;
    // Written only where no file is yet: false when one was there (another computer's).
    Result<bool, SyncError> writeNew(const QString& relative, const QByteArray& bytes) const;
    void remove(const QString& relative) const;
    // Files a killed write left in a folder of ours (names starting with a dot).
    void removeTemporaryFiles(const QString& relativeFolder) const;

    // The error of a failed file operation, by the system's error.
    SyncError fileError(int systemError, const QString& path) const;

private:
    QString absolute(const QString& relative) const;

    QString m_cloudFolder;
    QString m_root;
};
