// The device file store on a real file in a temporary data folder: the change rules, the
// one-second write, the round trip, a bad file kept aside and the flush on destruction.
#include "Bookmarks/Bookmark.h"
#include "FileAccess/DeviceFileAccess.h"
#include "Paths/StandardPaths.h"
#include "Store/Object3D.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::unique_ptr<Object3D> makeObject(const QString& identifier, std::optional<QByteArray> bookmark = std::nullopt)
{
    auto object = std::make_unique<Object3D>(QStringLiteral("o"), QUrl::fromLocalFile(QStringLiteral("/nowhere/o.stl")),
                                             QStringLiteral("stl"), 1, QString(), std::move(bookmark), std::nullopt, std::nullopt);
    object->setSearchIdentifier(identifier);
    return object;
}

// The warnings logged while it lives, as "category: message".
class LoggedWarnings {
public:
    LoggedWarnings() { m_previous = qInstallMessageHandler(&LoggedWarnings::handle); }
    ~LoggedWarnings() { qInstallMessageHandler(m_previous); }
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtWarningMsg)
            lines().append(QString::fromLatin1(context.category) + QStringLiteral(": ") + message);
    }
    QtMessageHandler m_previous;
};

bool logged(const QString& text)
{
    return std::any_of(LoggedWarnings::lines().cbegin(), LoggedWarnings::lines().cend(),
                       [&](const QString& line) { return line.startsWith(QStringLiteral("ovrane.persistence: ")) && line.contains(text); });
}

} // namespace

TEST(DeviceFileAccess, ChangeRules)
{
    DeviceFileAccess store(std::nullopt);
    auto object = makeObject(QStringLiteral("A"), QByteArray("record"));
    EXPECT_EQ(store.bookmarkData(*object), QByteArray("record"));
    EXPECT_FALSE(store.hasDeviceBookmark(*object));

    store.setBookmarkData(std::nullopt, *object); // none over none: nothing
    EXPECT_TRUE(store.entries().isEmpty());
    EXPECT_EQ(store.revision(*object), 0);

    store.setBookmarkData(QByteArray("device"), *object);
    EXPECT_EQ(store.bookmarkData(*object), QByteArray("device"));
    EXPECT_EQ(store.revision(*object), 1);
    store.setBookmarkData(QByteArray("device"), *object); // equal bytes: no revision
    EXPECT_EQ(store.revision(*object), 1);
    store.storeRefreshedBookmarkData(QByteArray("fresh"), *object); // a refresh is no new file
    EXPECT_EQ(store.bookmarkData(*object), QByteArray("fresh"));
    EXPECT_EQ(store.revision(*object), 1);
    store.setBookmarkData(std::nullopt, *object); // cleared: the entry stays
    EXPECT_EQ(store.revision(*object), 2);
    EXPECT_TRUE(store.entries().contains(QStringLiteral("A")));
    EXPECT_EQ(store.bookmarkData(*object), QByteArray("record"));

    auto other = makeObject(QStringLiteral("B"));
    EXPECT_FALSE(store.setMissing(false, *other));
    EXPECT_FALSE(store.entries().contains(QStringLiteral("B")));
    EXPECT_TRUE(store.setMissing(true, *other));
    EXPECT_TRUE(store.isMissing(*other));
    EXPECT_FALSE(store.setMissing(true, *other));
    EXPECT_FALSE(store.bookmarkData(*other)); // only a missing mark: the record's (none)
    EXPECT_FALSE(store.hasPendingSave());     // memory only: never scheduled
}

TEST(DeviceFileAccess, WritesOnceASecondAfterTheFirstChangeAndReadsItBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ovrane/DeviceFileAccess.plist"));
    auto a = makeObject(QStringLiteral("A"));
    auto b = makeObject(QStringLiteral("B"));
    {
        DeviceFileAccess store(path);
        QSignalSpy writes(&store, &DeviceFileAccess::didWrite);
        QElapsedTimer clock;
        clock.start();
        store.setBookmarkData(QByteArray("\x00\x01 bookmark", 11), *a);
        QTest::qWait(300);
        EXPECT_TRUE(store.setMissing(true, *b)); // rides along, does not postpone
        EXPECT_FALSE(QFileInfo::exists(path));
        ASSERT_TRUE(writes.wait(5000));
        // One second after the first change, not after the last (a loaded machine may be late,
        // never early).
        EXPECT_GE(clock.elapsed(), 1000);
        EXPECT_EQ(writes.size(), 1);
        EXPECT_EQ(writes.first().first().toBool(), true);
        QTest::qWait(100);
        EXPECT_EQ(writes.size(), 1);
        EXPECT_FALSE(store.hasPendingSave());
    }
    const QByteArray text = TestSupport::readFile(path);
    EXPECT_TRUE(text.contains("<key>isMissing</key>"));
    DeviceFileAccess reread(path);
    EXPECT_EQ(reread.bookmarkData(*a), QByteArray("\x00\x01 bookmark", 11));
    EXPECT_FALSE(reread.isMissing(*a));
    EXPECT_TRUE(reread.isMissing(*b));
    EXPECT_FALSE(reread.hasDeviceBookmark(*b));
    EXPECT_EQ(reread.revision(*a), 0); // revisions are never saved
}

TEST(DeviceFileAccess, PendingWriteIsFlushedWhenTheStoreGoes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DeviceFileAccess.plist"));
    auto a = makeObject(QStringLiteral("A"));
    {
        DeviceFileAccess store(path);
        store.setMissing(true, *a);
        EXPECT_TRUE(store.hasPendingSave());
    }
    EXPECT_TRUE(DeviceFileAccess(path).isMissing(*a));

    // And when the application quits.
    DeviceFileAccess store(path);
    store.setMissing(false, *a);
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_FALSE(store.hasPendingSave());
    EXPECT_FALSE(DeviceFileAccess(path).isMissing(*a));
}

TEST(DeviceFileAccess, UnreadableFileIsKeptAsideBeforeItIsReplaced)
{
    const char* const bad[] = {
        "<plist><dict><key>A</key><dict><key>bookmark</key><data>AA==</data></dict></dict></plist>", // no isMissing
        "<plist><dict><key>A</key><dict><key>isMissing</key><string>no</string></dict></dict></plist>",
        "<plist><dict><key>A</key><dict><key>isMissing</key><true/><key>bookmark</key><true/></dict></dict></plist>",
        "<plist><array/></plist>",
        "bplist00 not xml",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("DeviceFileAccess.plist"));
        TestSupport::writeFile(path, text);
        auto a = makeObject(QStringLiteral("A"));
        {
            DeviceFileAccess store(path);
            EXPECT_TRUE(store.entries().isEmpty());
            EXPECT_EQ(TestSupport::readFile(path), QByteArray(text)); // untouched until a save
            store.setMissing(true, *a);
        }
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("DeviceFileAccess.plist.*.illisible")});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(TestSupport::readFile(dir.filePath(aside.first())), QByteArray(text));
        EXPECT_TRUE(DeviceFileAccess(path).isMissing(*a));
        // The next store reads the new file and keeps nothing else aside.
        {
            DeviceFileAccess store(path);
            store.setMissing(false, *a);
        }
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.illisible")}).size(), 1);
    }
}

// When the unreadable file cannot be renamed aside, it is not replaced either: here its name is
// so long that the name kept aside would pass the system's limit (255 bytes), where the
// temporary file of a write would still fit.
TEST(DeviceFileAccess, UnreadableFileThatCannotBeKeptAsideIsNotReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QString(234, QLatin1Char('d')) + QStringLiteral(".plist"));
    const QByteArray bad = "<plist><array/></plist>";
    TestSupport::writeFile(path, bad);
    auto a = makeObject(QStringLiteral("A"));
    DeviceFileAccess store(path);
    QSignalSpy writes(&store, &DeviceFileAccess::didWrite);
    store.setMissing(true, *a);
    {
        const LoggedWarnings warnings;
        LoggedWarnings::lines().clear();
        store.flushPendingSave();
        EXPECT_TRUE(logged(QStringLiteral("could not be kept aside"))) << LoggedWarnings::lines().join('\n').toStdString();
    }
    ASSERT_EQ(writes.size(), 1);
    EXPECT_FALSE(writes.takeFirst().first().toBool());
    EXPECT_EQ(TestSupport::readFile(path), bad);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(DeviceFileAccess, FailedWriteIsRetriedAtTheNextChange)
{
    QTemporaryDir dir;
    // The folder of the file is a file: nothing can be written.
    const QString blocker = dir.filePath(QStringLiteral("data"));
    TestSupport::writeFile(blocker, "x");
    const QString path = blocker + QStringLiteral("/DeviceFileAccess.plist");
    auto a = makeObject(QStringLiteral("A"));
    DeviceFileAccess store(path);
    QSignalSpy writes(&store, &DeviceFileAccess::didWrite);
    store.setMissing(true, *a);
    {
        const LoggedWarnings warnings;
        LoggedWarnings::lines().clear();
        store.flushPendingSave();
        EXPECT_TRUE(logged(QStringLiteral("device file access list not written"))) << LoggedWarnings::lines().join('\n').toStdString();
    }
    ASSERT_EQ(writes.size(), 1);
    EXPECT_FALSE(writes.takeFirst().first().toBool());
    ASSERT_TRUE(QFile::remove(blocker));
    auto b = makeObject(QStringLiteral("B"));
    store.setMissing(true, *b);
    store.flushPendingSave();
    ASSERT_EQ(writes.size(), 1);
    EXPECT_TRUE(writes.takeFirst().first().toBool());
    DeviceFileAccess reread(path);
    EXPECT_TRUE(reread.isMissing(*a)); // the earlier change went with the retry
    EXPECT_TRUE(reread.isMissing(*b));
}

TEST(DeviceFileAccess, DefaultLocationIsInTheDataFolder)
{
    EXPECT_EQ(DeviceFileAccess::defaultFileURL(), StandardPaths::dataDirectory() + QStringLiteral("/DeviceFileAccess.plist"));
}
