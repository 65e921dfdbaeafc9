// The cloud folder itself is outside input: anyone with access to it may put a link, a FIFO, a
// device or a huge sparse file where the mirror's files and folders belong. The input plants
// such items at the mirror's own paths; every read must end in the whole file within its
// bound or a fault, never block, and nothing outside the folder may be read, written or
// removed, whatever the mirror then reads, writes, lists or clears.
#include "Sync/MirrorFolder.h"
#include "Sync/SyncDescriptions.h"
#include "Sync/SyncNames.h"
#include "Sync/SyncSegment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString device = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString digest = device + device;

struct Place {
    QString path;  // relative to the mirror's folder
    qint64 bound;  // the format's bound of a file there
};

const QList<Place>& places()
{
    static const QList<Place> all{
        {QStringLiteral("format.json"), SyncDescriptions::maximumSize},
        {QStringLiteral("devices"), 0},
        {MirrorFolder::descriptionOf(device), SyncDescriptions::maximumSize},
        {QStringLiteral("journal"), 0},
        {MirrorFolder::journalOf(device), 0},
        {MirrorFolder::segmentOf(device, 1), SyncSegment::maximumSize},
        {MirrorFolder::segmentOf(device, 2), SyncSegment::maximumSize},
        {MirrorFolder::journalOf(device) + QStringLiteral("/.0000000000000003.seg.tmp"), SyncSegment::maximumSize},
        {QStringLiteral("snapshots"), 0},
        {MirrorFolder::snapshotOf(SyncNames::snapshotName(device, 1)), SyncSegment::maximumSize},
        {QStringLiteral("thumbnails"), 0},
        {MirrorFolder::thumbnailOf(digest), SyncNames::maximumThumbnailSize},
    };
    return all;
}

struct Ground {
    QTemporaryDir base;
    QString cloud = base.filePath(QStringLiteral("cloud"));
    QString outside = base.filePath(QStringLiteral("outside"));
    QString root = cloud + QStringLiteral("/Ovrane/catalogue");

    // The user's own files, which must come through every input unchanged.
    void plantOutside()
    {
        QDir(outside).removeRecursively();
        QDir().mkpath(outside + QStringLiteral("/sub"));
        for (const char* name : {".bashrc", ".profile", "0000000000000001.seg", "sub/.hidden"}) {
            QFile file(outside + QLatin1Char('/') + QString::fromLatin1(name));
            if (file.open(QIODevice::WriteOnly))
                file.write(name);
        }
    }
    QStringList outsideListing() const
    {
        QStringList all;
        for (const QString& folder : {outside, outside + QStringLiteral("/sub")})
            for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
                all.append(info.fileName() + QLatin1Char(':') + QString::number(info.size()));
        return all;
    }
};

Ground& ground()
{
    static Ground* instance = new Ground;
    return *instance;
}

// One item planted at a place: what the input's two bytes say.
void plant(const Ground& g, const QString& path, uint8_t kind, uint8_t size)
{
    const QByteArray target = QFile::encodeName(g.root + QLatin1Char('/') + path);
    QDir().mkpath(QFileInfo(QFile::decodeName(target)).absolutePath());
    switch (kind % 8) {
    case 0:
        QDir().mkpath(QFile::decodeName(target));
        break;
    case 1: {
        const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            const QByteArray bytes(size, 'x');
            (void)::write(fd, bytes.constData(), size_t(bytes.size()));
            ::close(fd);
        }
        break;
    }
    case 2: { // sparse, just over or far over a bound
        const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            (void)::ftruncate(fd, (qint64(1) << (10 + size % 25)) + size / 25);
            ::close(fd);
        }
        break;
    }
    case 3:
        (void)::symlink(QFile::encodeName(g.outside).constData(), target.constData());
        break;
    case 4:
        (void)::symlink(QFile::encodeName(g.outside + QStringLiteral("/.bashrc")).constData(), target.constData());
        break;
    case 5:
        (void)::symlink("/dev/zero", target.constData());
        break;
    case 6:
        (void)::mkfifo(target.constData(), 0644);
        break;
    case 7:
        (void)::symlink("nowhere", target.constData());
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Ground& g = ground();
    QDir(g.cloud).removeRecursively();
    QDir().mkpath(g.root);
    g.plantOutside();
    const QList<Place>& all = places();
    for (size_t i = 0; i + 2 < size && i < 3 * 16; i += 3)
        plant(g, all[data[i] % all.size()].path, data[i + 1], data[i + 2]);
    // (Planting may itself go through a link it planted: what is outside is taken now.)
    const QStringList before = g.outsideListing();

    const MirrorFolder folder(g.cloud);
    for (const Place& place : all) {
        if (place.bound > 0) {
            const auto read = folder.read(place.path, place.bound);
            if (read && read->size() > place.bound)
                __builtin_trap();
            if (read && folder.itemAt(place.path) != MirrorFolder::ItemKind::file)
                __builtin_trap();
            if (read && place.path.endsWith(QLatin1String(".seg")))
                (void)SyncSegment::read(*read);
        }
        (void)folder.list(place.path, MirrorFolder::Kinds::everything);
    }
    // What the mirror writes and clears there.
    (void)folder.write(MirrorFolder::thumbnailOf(digest), "png");
    (void)folder.write(MirrorFolder::segmentOf(device, 2), "segment");
    (void)folder.writeNew(QStringLiteral("format.json"), "{}");
    folder.removeTemporaryFiles(MirrorFolder::journalOf(device));
    folder.remove(MirrorFolder::segmentOf(device, 1));
    folder.remove(MirrorFolder::descriptionOf(device));
    if (g.outsideListing() != before)
        __builtin_trap();
    return 0;
}
