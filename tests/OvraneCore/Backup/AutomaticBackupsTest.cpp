#include "Backup/AutomaticBackups.h"
#include "Backup/BackupCoordinator.h"
#include "Backup/BackupDestinationStore.h"
#include "Defaults/UserDefaults.h"
#include "Session/SystemEvents.h"

#include "BackupFixture.h"

#include <QTest>

TEST(AutomaticBackups, FallbackNoticeAndCheckTimes)
{
    BackupFixture f;
    f.addObject(QStringLiteral("a"));
    f.save();
    UserDefaults defaults(QStringLiteral("AutomaticBackupsTest"));
    defaults.clear();
    BackupDestinationStore destination(defaults, f.backups());
    BackupCoordinator coordinator(*f.container, &destination, QString());
    SystemEvents events;
    AutomaticBackups automatic(&coordinator, defaults, &events);
    QDateTime now = BackupFixture::utc(2025, 3, 14);
    automatic.setClock([&] { return now; });
    coordinator.setClock([&] { return now; });

    // Before the welcome: no fallback, no notice, and the check writes nothing.
    automatic.start(false);
    EXPECT_FALSE(destination.kind());
    EXPECT_FALSE(automatic.isNoticeVisible());
    EXPECT_EQ(automatic.lastCheck(), now);

    // Welcome seen without a choice: this computer, the notice, and a copy at once.
    automatic.setCanAsk(true);
    EXPECT_EQ(destination.kind(), BackupDestinationStore::Kind::appPrivate);
    EXPECT_TRUE(automatic.isNoticeVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return coordinator.backups().size() == 1; }, 10000));
    automatic.dismissNotice();
    EXPECT_FALSE(automatic.isNoticeVisible());

    const QDateTime checked = automatic.lastCheck();
    now = checked.addSecs(3600);
    automatic.applicationActivated();
    EXPECT_EQ(automatic.lastCheck(), checked);
    now = checked.addSecs(3601);
    automatic.applicationActivated();
    EXPECT_EQ(automatic.lastCheck(), now);

    // A wake checks at once whatever the time since the last check.
    now = now.addSecs(60);
    emit events.didWake();
    EXPECT_EQ(automatic.lastCheck(), now);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !coordinator.isWorking(); }, 10000));
}
