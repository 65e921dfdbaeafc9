#include "Sync/MirrorFolder.h"

#include "Files/AtomicFileWriter.h"
#include "Sync/SyncNames.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

MirrorFolder::MirrorFolder(const QString& cloudFolder)
    : m_cloudFolder(QDir::cleanPath(cloudFolder)),
      m_root(QDir::cleanPath(cloudFolder) + QLatin1Char('/') + QLatin1String(SyncNames::folderName))
{
}

QString MirrorFolder::journalOf(const QString& device)
{
    return QLatin1String(SyncNames::journalFolder) + QLatin1Char('/') + device;
}

QString MirrorFolder::segmentOf(const QString& device, qint64 sequence)
{
    return journalOf(device) + QLatin1Char('/') + SyncNames::segmentName(sequence);
}

QString MirrorFolder::snapshotOf(const QString& name)
{
    return QLatin1String(SyncNames::snapshotsFolder) + QLatin1Char('/') + name;
}

QString MirrorFolder::descriptionOf(const QString& device)
{
    return QLatin1String(SyncNames::devicesFolder) + QLatin1Char('/') + SyncNames::deviceFileName(device);
}

QString MirrorFolder::thumbnailOf(const QString& digest)
{
    return QLatin1String(SyncNames::thumbnailsFolder) + QLatin1Char('/') + digest;
}

QString MirrorFolder::absolute(const QString& relative) const
{
    return relative.isEmpty() ? m_root : m_root + QLatin1Char('/') + relative;
}

bool MirrorFolder::cloudFolderIsDirectory() const { return QFileInfo(m_cloudFolder).isDir(); }

bool MirrorFolder::exists(const QString& relative) const { return QFileInfo::exists(absolute(relative)); }

QList<MirrorFolder::Item> MirrorFolder::list(const QString& relativeFolder, Kinds kinds) const
{
    QDir::Filters filters = QDir::NoDotAndDotDot;
    switch (kinds) {
    case Kinds::files:
        filters |= QDir::Files;
        break;
    case Kinds::folders:
        filters |= QDir::Dirs;
        break;
    case Kinds::everything:
        filters |= QDir::Files | QDir::Dirs | QDir::Hidden;
        break;
    }
    QList<Item> items;
    for (const QFileInfo& info : QDir(absolute(relativeFolder)).entryInfoList(filters, QDir::Name))
        items.append({info.fileName(), info.isDir(), info.lastModified().toMSecsSinceEpoch()});
    return items;
}

QStringList MirrorFolder::names(const QString& relativeFolder, Kinds kinds) const
{
    QStringList names;
    for (const Item& item : list(relativeFolder, kinds))
        names.append(item.name);
    return names;
}

std::optional<QByteArray> MirrorFolder::read(const QString& relative, qint64 limit) const
{
    QFile file(absolute(relative));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.read(limit + 1);
}

SyncError MirrorFolder::fileError(int systemError, const QString& path) const
{
    switch (systemError) {
    case ENOSPC:
    case EDQUOT:
        return SyncError{SyncError::Kind::diskFull, {}, QString::fromLocal8Bit(std::strerror(systemError))};
    case ENOENT:
        return SyncError{SyncError::Kind::folderMissing, {}, path};
    default:
        return SyncError{SyncError::Kind::folderNotWritable, {}, QString::fromLocal8Bit(std::strerror(systemError))};
    }
}

Result<void, SyncError> MirrorFolder::write(const QString& relative, const QByteArray& bytes) const
{
    const QString path = absolute(relative);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QFileInfo::exists(m_cloudFolder) ? SyncError{SyncError::Kind::folderNotWritable, {}, {}}
                                                     : SyncError{SyncError::Kind::folderMissing, {}, {}});
    if (auto written = AtomicFileWriter::writeFile(path, bytes); !written)
        return fail(fileError(written.error().systemError, path));
    return {};
}

Result<bool, SyncError> MirrorFolder::writeNew(const QString& relative, const QByteArray& bytes) const
{
    // Written beside, then renamed only where no file is: of two computers writing at once,
    // the second finds the first's file.
    const QFileInfo target(absolute(relative));
    const QString beside = QLatin1Char('.') + target.fileName() + QLatin1Char('.') + QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString folder = QFileInfo(relative).path() == QLatin1String(".") ? QString() : QFileInfo(relative).path();
    const QString besideRelative = folder.isEmpty() ? beside : folder + QLatin1Char('/') + beside;
    if (auto written = write(besideRelative, bytes); !written)
        return fail(written.error());
    const int renamed = ::renameat2(AT_FDCWD, QFile::encodeName(absolute(besideRelative)).constData(), AT_FDCWD,
                                    QFile::encodeName(target.filePath()).constData(), RENAME_NOREPLACE);
    const int reason = renamed == 0 ? 0 : errno;
    QFile::remove(absolute(besideRelative));
    if (renamed != 0 && reason != EEXIST)
        return fail(fileError(reason, target.filePath()));
    return renamed == 0;
}

void MirrorFolder::remove(const QString& relative) const { QFile::remove(absolute(relative)); }

void MirrorFolder::removeTemporaryFiles(const QString& relativeFolder) const
{
    const QDir folder(absolute(relativeFolder));
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
        if (name.startsWith(QLatin1Char('.')))
            QFile::remove(folder.filePath(name));
}
