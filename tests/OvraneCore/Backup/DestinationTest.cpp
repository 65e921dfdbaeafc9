/*
 * Checks how the chosen backup folder is remembered and how it is told apart from a path that
 * merely still exists. Each block builds a new store over the same defaults, as successive
 * launches would, so what one block records is what the next one finds. A mount table with a
 * switch makes the disk seem to vanish and return without touching the folder itself.
 */
#include "Backup/BackupDestinationStore.h"
#include "Defaults/UserDefaults.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The system's table, with the filesystem of one folder replaced as if its disk were gone.
class SwitchableMounts : public MountTable {
public:
    bool unplugged = false;
    QList<MountEntry> mounts() const override
    {
        // Only the identifiers change; mount points and paths stay valid. A store that tested for
        // the path alone would not notice the switch.
        QList<MountEntry> entries = MountTable::system().mounts();
        if (unplugged)
            for (MountEntry& entry : entries)
                entry.filesystemIdentifier = QStringLiteral("other-") + entry.filesystemIdentifier;
        return entries;
    }
};

} // namespace

TEST(BackupDestination, ChoicesAreKeptAndAnUnpluggedDiskIsNeverUsed)
{
    QTemporaryDir folder;
    UserDefaults defaults(QStringLiteral("BackupDestinationTest"));
    defaults.clear();
    SwitchableMounts mounts;
    const QString privateDirectory = folder.path() + QStringLiteral("/private");
    {
        BackupDestinationStore fresh(defaults, privateDirectory, mounts);
        // Nothing chosen yet: copies go to this computer, and the choice is still to be offered.
        EXPECT_FALSE(fresh.kind());
        EXPECT_EQ(fresh.directory(), privateDirectory);
        EXPECT_EQ(fresh.displayName(), QStringLiteral("Cet ordinateur"));
        EXPECT_FALSE(defaults.contains(QString::fromLatin1(BackupDestinationStore::kindKey)));
    }
    const QString chosen = folder.path() + QStringLiteral("/Backups");
    QDir().mkpath(chosen);
    {
        BackupDestinationStore store(defaults, privateDirectory, mounts);
        ASSERT_TRUE(store.chooseFolder(QUrl::fromLocalFile(chosen)));
        // The same folder is chosen twice on purpose: the repeat is accepted and the directory
        // stays one Ovrane level deep instead of nesting.
        ASSERT_TRUE(store.chooseFolder(QUrl::fromLocalFile(chosen)));
        EXPECT_EQ(store.displayName(), QStringLiteral("Backups"));
        EXPECT_EQ(store.directory(), chosen + QStringLiteral("/Ovrane"));
        // A folder that does not exist is refused, and the earlier choice survives, as the next
        // block finds it again.
        EXPECT_FALSE(store.chooseFolder(QUrl::fromLocalFile(folder.path() + QStringLiteral("/nowhere"))));
    }
    {
        // Launch with the disk unplugged: the path may still exist (an empty mount point).
        mounts.unplugged = true;
        BackupDestinationStore store(defaults, privateDirectory, mounts);
        EXPECT_EQ(store.kind(), BackupDestinationStore::Kind::folder);
        // With the disk gone there is no directory at all. Falling back to the private one would
        // put copies where the user did not ask for them.
        EXPECT_FALSE(store.directory());
        EXPECT_EQ(store.problem(), QStringLiteral("Le dossier des sauvegardes est introuvable. Le volume est peut-être débranché."));
        mounts.unplugged = false;
        store.reconnect();
        EXPECT_FALSE(store.problem());
        EXPECT_EQ(store.directory(), chosen + QStringLiteral("/Ovrane"));
        // Unplugged while in use: caught before any write.
        mounts.unplugged = true;
        // The directory was resolved while the disk was present, so only this check notices the
        // change and withdraws it.
        EXPECT_FALSE(store.checkReachable());
        EXPECT_FALSE(store.directory());
    }
    {
        BackupDestinationStore store(defaults, privateDirectory, mounts);
        store.chooseThisComputer();
        EXPECT_EQ(store.directory(), privateDirectory);
        // The folder's bookmark and name go with the choice, so the reconnect below has nothing to
        // return to.
        EXPECT_FALSE(defaults.contains(QString::fromLatin1(BackupDestinationStore::bookmarkKey)));
        EXPECT_FALSE(defaults.contains(QString::fromLatin1(BackupDestinationStore::nameKey)));
        store.reconnect();
        EXPECT_EQ(store.directory(), privateDirectory);
    }
    // The kind says folder but the bookmark was removed above, which gives a different message
    // from an unplugged disk: reconnecting cannot help, only choosing again.
    defaults.setValue(QString::fromLatin1(BackupDestinationStore::kindKey), QStringLiteral("folder"));
    BackupDestinationStore forgotten(defaults, privateDirectory, mounts);
    EXPECT_EQ(forgotten.problem(), QStringLiteral("Le dossier des sauvegardes n'est plus connu. Choisissez-le à nouveau."));
    EXPECT_FALSE(forgotten.directory());
}
