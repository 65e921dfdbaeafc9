/*
 * Finds out whether the volume under a path is local and internal by joining three answers of the
 * system: the device number from stat, the mount table, and the block device's node in sysfs. The
 * mount is matched first, then its filesystem type and place are weighed with the device's
 * removability. An unknown removability stays an empty optional until forMount, which counts it as
 * not removable.
 */
#include "Bookmarks/VolumeProperties.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// Filesystems whose files live on another machine.
bool isNetworkFilesystem(const QString& type)
{
    static const QStringList network{
        QStringLiteral("nfs"),        QStringLiteral("nfs4"),          QStringLiteral("cifs"),
        QStringLiteral("smb3"),       QStringLiteral("smbfs"),         QStringLiteral("ncpfs"),
        QStringLiteral("afs"),        QStringLiteral("9p"),            QStringLiteral("ceph"),
        QStringLiteral("glusterfs"),  QStringLiteral("lustre"),        QStringLiteral("davfs"),
        QStringLiteral("fuse.sshfs"), QStringLiteral("fuse.davfs2"),   QStringLiteral("fuse.rclone"),
        QStringLiteral("fuse.s3fs"),  QStringLiteral("fuse.gvfsd-fuse"), QStringLiteral("fuse.glusterfs"),
        QStringLiteral("fuse.cephfs")};
    return network.contains(type);
}

bool isUnderPlugInFolder(const QString& mountPoint)
{
    for (const QLatin1String folder : {QLatin1String("/media"), QLatin1String("/run/media")}) {
        // A mount at /media/disk counts; one at /media itself does not.
        if (mountPoint != folder && MountTable::isWithin(folder, mountPoint))
            return true;
    }
    return false;
}

std::optional<bool> readFlag(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The kernel ends the flag with a newline, so "1\n" must be trimmed before comparing.
    const QByteArray value = file.read(8).trimmed();
    if (value == "1")
        return true;
    if (value == "0")
        return false;
    return std::nullopt;
}

} // namespace

VolumeProperties VolumeProperties::forMount(const MountEntry& mount, std::optional<bool> deviceIsRemovable)
{
    // Asked before the mount point, so a share mounted at /media/share is reported as not local
    // rather than as external.
    if (isNetworkFilesystem(mount.filesystemType))
        return VolumeProperties{false, std::nullopt};
    const bool external = isUnderPlugInFolder(mount.mountPoint) || deviceIsRemovable.value_or(false);
    return VolumeProperties{true, !external};
}

std::optional<bool> VolumeProperties::isRemovableDevice(quint64 device)
{
    if (major(device) == 0)
        return std::nullopt; // an anonymous device: no disk behind it
    const QString link = QStringLiteral("/sys/dev/block/%1:%2").arg(major(device)).arg(minor(device));
    // Following the link gives the node's full path, whose folders name the buses the device hangs
    // on; it is empty when the link leads nowhere.
    const QString node = QFileInfo(link).canonicalFilePath();
    if (node.isEmpty())
        return std::nullopt;
    if (node.contains(QLatin1String("/usb")))
        return true;
    // A partition's node lies inside its disk's node, which holds the flag.
    const QString disk = QFile::exists(node + QStringLiteral("/partition")) ? QFileInfo(node).path() : node;
    // For a partition sda1 inside sda, sda/removable is read; without a readable flag the disk
    // counts as fixed.
    return readFlag(disk + QStringLiteral("/removable")).value_or(false);
}

std::optional<VolumeProperties> VolumeProperties::of(const QString& path, const MountTable& mounts)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    const QList<MountEntry> table = mounts.mounts();
    // stat follows symbolic links, so the path is resolved too: device and path must describe the
    // same file.
    const MountEntry* mount = MountTable::mountFor(table, quint64(info.st_dev), QFileInfo(path).canonicalFilePath());
    if (!mount)
        return std::nullopt;
    return forMount(*mount, isRemovableDevice(quint64(info.st_dev)));
}
