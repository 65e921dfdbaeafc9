/*
 * Reads the kernel's mount list, gives each filesystem an identifier and answers which mount holds
 * a path. parseMountInfo makes an entry of each usable line, with the UUID found through
 * /dev/disk/by-uuid. mountFor and isWithin work on a given list and never touch the system.
 */
#include "Bookmarks/MountTable.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// Mountinfo escapes blanks, tabs, new lines and backslashes as octal (\040).
QString unescape(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // An escape needs three octal digits after the backslash: \040 is 32, a blank. Anything
        // else is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && value < 256) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QString::fromUtf8(out);
}

QHash<quint64, QString> uuidsByDevice()
{
    QHash<quint64, QString> uuids;
    const QDir folder(QStringLiteral("/dev/disk/by-uuid"));
    for (const QString& name : folder.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        struct stat info {};
        // stat follows the link to the block device, so st_rdev is that device's own number, the
        // key that makedev builds from a mountinfo line.
        if (::stat(QFile::encodeName(folder.filePath(name)).constData(), &info) == 0 && S_ISBLK(info.st_mode))
            uuids.insert(quint64(info.st_rdev), name);
    }
    return uuids;
}

} // namespace

const MountTable& MountTable::system()
{
    // The shared object is created on first use, while mounts() reads the list anew at each call.
    static const SystemMountTable table;
    return table;
}

bool MountTable::isWithin(const QString& folder, const QString& path)
{
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // The slash test keeps /mnt/disk2 out of /mnt/disk. Equality is tested first, so a path that
    // starts with the folder is longer here and at() stays in range.
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/'));
}

// The result points into the given list and is valid only while that list lives unchanged; it is
// null when no mount fits.
const MountEntry* MountTable::mountFor(const QList<MountEntry>& mounts, quint64 device, const QString& path)
{
    const MountEntry* best = nullptr;
    for (const MountEntry& mount : mounts) {
        // The deepest mount point wins: for /mnt/disk/a.stl, /mnt/disk beats /. Between equals the
        // first one stays.
        if (mount.device == device && isWithin(mount.mountPoint, path)
            && (!best || mount.mountPoint.size() > best->mountPoint.size()))
            best = &mount;
    }
    return best;
}

QList<MountEntry> SystemMountTable::mounts() const
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseMountInfo(file.read(16 * 1024 * 1024));
}

QList<MountEntry> SystemMountTable::parseMountInfo(const QByteArray& text)
{
    // Looked up once for the whole list instead of once per line.
    const QHash<quint64, QString> uuids = uuidsByDevice();
    QList<MountEntry> mounts;
    int lines = 0;
    for (const QByteArray& line : text.split('\n')) {
        if (++lines > 100000)
            break;
        const QList<QByteArray> fields = line.split(' ');
        // id parent major:minor root mount-point options ...
        if (fields.size() < 5)
            continue;
        const QList<QByteArray> numbers = fields[2].split(':');
        if (numbers.size() != 2)
            continue;
        bool majorOk = false, minorOk = false;
        const unsigned major = numbers[0].toUInt(&majorOk);
        const unsigned minor = numbers[1].toUInt(&minorOk);
        if (!majorOk || !minorOk)
            continue;
        MountEntry entry;
        entry.device = quint64(makedev(major, minor));
        entry.root = QDir::cleanPath(unescape(fields[3]));
        entry.mountPoint = QDir::cleanPath(unescape(fields[4]));
        // A device without a UUID link is named by its numbers, such as device:0:25.
        entry.filesystemIdentifier = uuids.value(entry.device, QStringLiteral("device:%1:%2").arg(major).arg(minor));
        // Optional fields end at a lone "-"; the filesystem type follows it.
        const qsizetype separator = fields.indexOf(QByteArray("-"), 6);
        if (separator > 0 && separator + 1 < fields.size())
            entry.filesystemType = unescape(fields[separator + 1]);
        mounts.append(entry);
    }
    return mounts;
}
