#pragma once

#include "Core/Result.h"
#include "Sync/SyncError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The mirror's folder on disk, `<cloud folder>/Ovrane/catalogue/` (the names are SyncNames'):
// every path the mirror reads, writes, lists or removes is one of its own, given relative to
// that folder ("journal/<device>/<sequence>.seg").
//
// The folder is shared ground: anyone with access to it, or a sync client, may put a link, a
// FIFO, a device or a huge file where a file of ours belongs. Inside it nothing is followed:
// every folder and file is opened from its parent's descriptor without following links, only
// regular files are opened (never blocking), and a link or special file is an item of its own
// kind (counted as a stranger, never read, written through or removed beyond itself). Every
// read has the caller's bound, refused before it is read past. Writes go to a temporary name
// in the same folder and are renamed over the name, which replaces a link rather than writing
// where it points.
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
    // One item of a folder. `other` is anything but a regular file or a folder: a link, a
    // FIFO, a device, a socket; never ours.
    enum class ItemKind { file, folder, other };
    struct Item {
        QString name;
        ItemKind kind = ItemKind::other;
        qint64 modified = 0; // ms since the epoch
    };
    // What is at the path (a link is `other`, whatever it leads to); none when nothing is.
    std::optional<ItemKind> itemAt(const QString& relative) const;
    // A regular file or a folder is at the path.
    bool exists(const QString& relative) const;
    // A folder of ours is at the path, every step of it a folder and none a link (the mirror's
    // folder itself for an empty path).
    bool isOwnFolder(const QString& relativeFolder) const;
    enum class Kinds { files, folders, everything };
    // The items of a folder (none when it cannot be listed, or is not a folder of ours), by
    // name; `files` and `folders` keep only regular files or folders.
    QList<Item> list(const QString& relativeFolder, Kinds kinds) const;
    QStringList names(const QString& relativeFolder, Kinds kinds) const;

    enum class ReadFault {
        missing,    // nothing at the path
        notRegular, // a link, a FIFO, a device or a folder where a file of ours belongs
        tooLarge,   // over the caller's bound
        unreadable, // the system refused it
    };
    // The whole file when it is a regular file of at most `limit` bytes.
    Result<QByteArray, ReadFault> read(const QString& relative, qint64 limit) const;
    // The error of a read's fault for the file (a stranger's item, a damaged file).
    static SyncError readError(ReadFault fault, const QString& relative, const QString& device = {});

    // A file written as a stream: to a temporary name in its folder, renamed over the name by
    // commit(); gone unless committed.
    class Writer {
    public:
        ~Writer();
        Result<void, SyncError> write(QByteArrayView bytes);
        // Flushed to disk and renamed over the name; with `replace` false, only where no item
        // is (false when one was there).
        Result<bool, SyncError> commit(bool replace = true);

    private:
        friend class MirrorFolder;
        Writer(const MirrorFolder& folder, int directory, int file, QByteArray temporary, QByteArray name, QString relative);
        Result<void, SyncError> flushBuffer();
        void cancel();

        const MirrorFolder& m_folder;
        int m_directory = -1;
        int m_file = -1;
        QByteArray m_temporary;
        QByteArray m_name;
        QString m_relative;
        QByteArray m_buffer;
    };
    // A new file at the path; the folders on the way are made.
    Result<std::unique_ptr<Writer>, SyncError> create(const QString& relative) const;
    // The whole file at once.
    Result<void, SyncError> write(const QString& relative, QByteArrayView bytes) const;
    // Written only where no item is yet: false when one was there (another computer's).
    Result<bool, SyncError> writeNew(const QString& relative, QByteArrayView bytes) const;
    // The item itself (a link, never what it leads to); folders are never removed.
    void remove(const QString& relative) const;
    // Regular files a killed write left in a folder of ours (names starting with a dot).
    void removeTemporaryFiles(const QString& relativeFolder) const;

private:
    // The descriptor of a folder of ours, each step opened without following links; -1 and
    // the errno when it cannot be.
    int openFolder(const QString& relativeFolder, bool create, int& error) const;
    SyncError fileError(int systemError, const QString& relative) const;

    QString m_cloudFolder;
    QString m_root;
};
