// On what kind of storage a model file lies: the decision from the volume's facts, what a
// mount says of its volume, and the detection from a bookmark against a presented mount table.
#include "Bookmarks/Bookmark.h"
#include "Cloud/FileLocationDetector.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Kind = std::optional<FileLocationKind>;
constexpr std::optional<bool> absent = std::nullopt;

// The real table, with the mount holding `folder` presented as one of the given type there.
class PresentedMounts : public MountTable {
public:
    PresentedMounts(const QString& folder, const QString& type) : m_folder(QFileInfo(folder).canonicalFilePath()), m_type(type) {}
    QList<MountEntry> mounts() const override
    {
        struct stat info {};
        ::stat(QFile::encodeName(m_folder).constData(), &info);
        MountEntry entry;
        entry.device = quint64(info.st_dev);
        entry.mountPoint = m_folder;
        entry.root = QStringLiteral("/");
        entry.filesystemIdentifier = QStringLiteral("presented");
        entry.filesystemType = m_type;
        return MountTable::system().mounts() << entry;
    }

private:
    QString m_folder;
    QString m_type;
};

} // namespace

TEST(FileLocationDetector, DecisionTable)
{
    const struct {
        bool inCloud;
        std::optional<VolumeProperties> volume;
        Kind expected;
    } cases[] = {
        {true, VolumeProperties{false, true}, FileLocationKind::cloud}, // the cloud folder comes first
        {true, std::nullopt, FileLocationKind::cloud},
        {false, std::nullopt, std::nullopt},                             // unreadable volume
        {false, VolumeProperties{false, true}, FileLocationKind::network},
        {false, VolumeProperties{false, absent}, FileLocationKind::network},
        {false, VolumeProperties{true, true}, FileLocationKind::local},
        {false, VolumeProperties{absent, true}, FileLocationKind::local},
        {false, VolumeProperties{true, false}, FileLocationKind::externalDrive},
        {false, VolumeProperties{true, absent}, FileLocationKind::externalDrive},
        {false, VolumeProperties{absent, absent}, FileLocationKind::externalDrive},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(FileLocationDetector::kind(cases[i].inCloud, cases[i].volume), cases[i].expected) << "case " << i;
}

TEST(FileLocationDetector, WhatAMountSaysOfItsVolume)
{
    const struct {
        const char* type;
        const char* mountPoint;
        std::optional<bool> removable;
        std::optional<bool> isLocal;
        std::optional<bool> isInternal;
    } cases[] = {
        {"ext4", "/", false, true, true},
        {"btrfs", "/home", absent, true, true},            // subvolumes have no block device
        {"ext4", "/srv/data", true, true, false},          // a removable device
        {"exfat", "/media/marie/CLE", absent, true, false}, // where desktops mount plugged-in disks
        {"ntfs3", "/run/media/marie/Disque", false, true, false},
        {"ext4", "/media", false, true, true},             // the folder itself is no plugged-in disk
        {"nfs4", "/mnt/nas", absent, false, absent},
        {"cifs", "/media/partage", absent, false, absent},  // a share stays a share wherever it is mounted
        {"fuse.sshfs", "/home/marie/serveur", absent, false, absent},
    };
    for (const auto& c : cases) {
        MountEntry mount;
        mount.filesystemType = QString::fromLatin1(c.type);
        mount.mountPoint = QString::fromLatin1(c.mountPoint);
        const VolumeProperties volume = VolumeProperties::forMount(mount, c.removable);
        EXPECT_EQ(volume.isLocal, c.isLocal) << c.type << " " << c.mountPoint;
        EXPECT_EQ(volume.isInternal, c.isInternal) << c.type << " " << c.mountPoint;
    }
}

TEST(FileLocationDetector, DetectsFromTheBookmark)
{
    QTemporaryDir dir;
    const QString cloud = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/Cloud");
    const QString inCloud = cloud + QStringLiteral("/dragon.stl");
    const QString share = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/Partage");
    const QString onShare = share + QStringLiteral("/cube.stl");
    TestSupport::writeFile(inCloud, "x");
    TestSupport::writeFile(onShare, "x");
    const QByteArray cloudBookmark = Bookmark::create(QUrl::fromLocalFile(inCloud)).value();
    const QByteArray shareBookmark = Bookmark::create(QUrl::fromLocalFile(onShare)).value();

    const PresentedMounts network(share, QStringLiteral("nfs4"));
    EXPECT_EQ(FileLocationDetector::detect(cloudBookmark, cloud, network), FileLocationKind::cloud);
    EXPECT_EQ(FileLocationDetector::detect(shareBookmark, cloud, network), FileLocationKind::network);
    EXPECT_EQ(FileLocationDetector::detect(shareBookmark, QString(), network), FileLocationKind::network);
    // No cloud folder chosen: the file is told by its volume like any other.
    EXPECT_EQ(FileLocationDetector::detect(cloudBookmark, QString(), PresentedMounts(cloud, QStringLiteral("cifs"))),
              FileLocationKind::network);

    // Unresolvable: a deleted file, bytes that are no bookmark.
    QFile::remove(onShare);
    EXPECT_EQ(FileLocationDetector::detect(shareBookmark, cloud, network), std::nullopt);
    EXPECT_EQ(FileLocationDetector::detect(QByteArray("garbage"), cloud, network), std::nullopt);
}
