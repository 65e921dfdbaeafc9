#pragma once

#include <QList>
#include <QString>

// One mounted filesystem as a bookmark sees it.
struct MountEntry {
    QString filesystemIdentifier; // the filesystem's UUID, else "device:<major>:<minor>"
    QString root;                 // the folder of the filesystem mounted here ("/" for all of it)
    QString mountPoint;           // where it is mounted
    quint64 device = 0;           // the device number files on it report (st_dev)
    QString filesystemType;       // as the kernel names it ("ext4", "nfs4", "fuse.sshfs"…)
};

// The mount table, read through an interface so that tests can present the same filesystem
// mounted under another folder.
class MountTable {
public:
    virtual ~MountTable() = default;
    virtual QList<MountEntry> mounts() const = 0;

    // The system's table (/proc/self/mountinfo, UUIDs from /dev/disk/by-uuid).
    static const MountTable& system();

    // The mount that holds a file of the given device at the given absolute, clean path: the
    // longest mount point of that device that contains the path. Null when none.
    static const MountEntry* mountFor(const QList<MountEntry>& mounts, quint64 device, const QString& path);
    // Whether `path` is `folder` or lies below it.
    static bool isWithin(const QString& folder, const QString& path);
};

// The system's mount table.
class SystemMountTable : public MountTable {
public:
    QList<MountEntry> mounts() const override;
    // Parses the text of a mountinfo file (bounded: at most 100,000 lines are read).
    static QList<MountEntry> parseMountInfo(const QByteArray& text);
};
