// Two computers' catalogues through a real sync client: two Syncthing instances on the
// loopback interface (no discovery, no relays, no NAT), each replicating its own copy of the
// cloud folder. Edits on both sides converge on both stores and the client never has to make
// a conflict copy of one of our files, since each file has one writer.
#include "MirrorTestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A port the system has free on the loopback interface now.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

struct SyncthingInstance {
    QTemporaryDir home;
    QTemporaryDir folder;
    QString deviceId;
    int port = freePort();
    QProcess process;

    bool generate(const QString& program)
    {
        QProcess generate;
        generate.start(program, {QStringLiteral("generate"), QStringLiteral("--home=") + home.path(),
                                 QStringLiteral("--no-default-folder"), QStringLiteral("--skip-port-probing")});
        if (!generate.waitForFinished(30000) || generate.exitCode() != 0)
            return false;
        const QString output = QString::fromUtf8(generate.readAllStandardOutput() + generate.readAllStandardError());
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Device ID: ([A-Z0-9-]+)")).match(output);
        deviceId = match.captured(1);
        // Syncthing shares only a folder that carries its marker.
        return !deviceId.isEmpty() && QDir(folder.path()).mkdir(QStringLiteral(".stfolder"));
    }

    // `quick`: the folder rescanned every 5 s and changes sent 1 s after they are seen;
    // otherwise Syncthing's own defaults (a change is sent some ten seconds after it is seen,
    // a full rescan every hour). Written out either way: a folder element without them reads
    // as no watcher and no rescan at all, so nothing after the first scan would ever be sent.
    void configure(const SyncthingInstance& self, const SyncthingInstance& other, bool quick = true)
    {
        const QString timing = quick ? QStringLiteral(R"( rescanIntervalS="5" fsWatcherEnabled="true" fsWatcherDelayS="1")")
                                     : QStringLiteral(R"( rescanIntervalS="3600" fsWatcherEnabled="true" fsWatcherDelayS="10")");
        const QString config = (QStringLiteral(R"(<configuration version="36">
  <folder id="ovrane" label="ovrane" path="%1" type="sendreceive")") + timing + QStringLiteral(R"( ignorePerms="true">
    <filesystemType>basic</filesystemType>
    <device id="%2"></device>
    <device id="%3"></device>
    <minDiskFree unit="%">0</minDiskFree>
  </folder>
  <device id="%2" name="self" compression="metadata"><address>tcp://127.0.0.1:%4</address></device>
  <device id="%3" name="other" compression="metadata"><address>tcp://127.0.0.1:%5</address></device>
  <gui enabled="false" tls="false"><address>127.0.0.1:%6</address></gui>
  <options>
    <listenAddress>tcp://127.0.0.1:%4</listenAddress>
    <globalAnnounceEnabled>false</globalAnnounceEnabled>
    <localAnnounceEnabled>false</localAnnounceEnabled>
    <relaysEnabled>false</relaysEnabled>
    <natEnabled>false</natEnabled>
    <urAccepted>-1</urAccepted>
    <autoUpgradeIntervalH>0</autoUpgradeIntervalH>
    <startBrowser>false</startBrowser>
    <crashReportingEnabled>false</crashReportingEnabled>
    <reconnectionIntervalS>1</reconnectionIntervalS>
    <minHomeDiskFree unit="%">0</minHomeDiskFree>
  </options>
</configuration>
)"))
                                   .arg(folder.path(), self.deviceId, other.deviceId)
                                   .arg(self.port)
                                   .arg(other.port)
                                   .arg(freePort());
        QFile file(home.filePath(QStringLiteral("config.xml")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(config.toUtf8());
    }

    void start(const QString& program)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("STNOUPGRADE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("STNODEFAULTFOLDER"), QStringLiteral("1"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(home.filePath(QStringLiteral("log.txt")));
        process.start(program, {QStringLiteral("serve"), QStringLiteral("--home=") + home.path(), QStringLiteral("--no-browser"),
                                QStringLiteral("--no-restart")});
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // What the client said, for a failure's report.
    QString log() const
    {
        QFile file(home.filePath(QStringLiteral("log.txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(4000)) : QString();
    }

    ~SyncthingInstance()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(2000);
    }
};

// Pushes and pulls both sides until `done` holds (or the time is up).
bool converge(Computer& a, Computer& b, const std::function<bool()>& done, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    for (;;) {
        for (Computer* computer : {&a, &b}) {
            (void)computer->engine->flush();
            computer->pull();
        }
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
}

QStringList conflictCopies(const QString& folder)
{
    QStringList copies;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        if (path.contains(QLatin1String("sync-conflict")))
            copies.append(path);
    }
    return copies;
}

} // namespace

TEST(SyncthingMirror, EditsOnTwoComputersConvergeThroughARealSyncClient)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("syncthing"));
    if (program.isEmpty())
        GTEST_SKIP() << "syncthing is not installed (scripts/setup.sh installs it)";
    SyncthingInstance first;
    SyncthingInstance second;
    ASSERT_TRUE(first.generate(program));
    ASSERT_TRUE(second.generate(program));
    first.configure(first, second);
    second.configure(second, first);
    first.start(program);
    second.start(program);

    Computer a(first.folder.path(), QStringLiteral("machine-a"));
    Computer b(second.folder.path(), QStringLiteral("machine-b"));
    a.addObject(QStringLiteral("Benchy"));
    a.addObject(QStringLiteral("Cube"));
    a.save();
    a.setUp();
    // B joins the catalogue A started, once its format file has come over (a B set up before
    // would start a catalogue of its own; on a busy machine the clients take their time).
    const QString format = second.folder.filePath(QStringLiteral("Ovrane/catalogue/format.json"));
    QDeadlineTimer arrival(100000);
    while (!QFile::exists(format) && !arrival.hasExpired())
        QThread::msleep(100);
    ASSERT_TRUE(QFile::exists(format)) << first.log().toStdString() << second.log().toStdString();
    b.setUp();
    ASSERT_TRUE(converge(a, b, [&] { return b.objectNames() == (QStringList{QStringLiteral("Benchy"), QStringLiteral("Cube")}); }, 90000));

    // A renames and records a print; B tags and deletes; both write the same field, B last.
    a.object(QStringLiteral("Benchy"))->setName(QStringLiteral("Benchy 2"));
    auto* print = new PrintRecord(QStringLiteral("Mk4"), 4, QStringLiteral("PETG"), QDateTime::currentDateTimeUtc(), 8, 30);
    a.main().insert(print);
    print->setObject3D(a.object(QStringLiteral("Benchy 2")));
    a.object(QStringLiteral("Benchy 2"))->setNotes(QStringLiteral("note de A"));
    a.save();
    b.object(QStringLiteral("Benchy"))->setTags({QStringLiteral("bateau")});
    b.main().deleteRecord(b.object(QStringLiteral("Cube")));
    b.object(QStringLiteral("Benchy"))->setNotes(QStringLiteral("note de B"));
    b.save();

    auto settled = [](Computer& c) {
        Object3D* benchy = c.object(QStringLiteral("Benchy 2"));
        return c.objectNames() == QStringList{QStringLiteral("Benchy 2")} && benchy
            && benchy->tags() == QStringList{QStringLiteral("bateau")} && benchy->notes() == QStringLiteral("note de B")
            && benchy->printRecords().size() == 1 && benchy->printRecords().first()->filamentName() == QStringLiteral("PETG");
    };
    EXPECT_TRUE(converge(a, b, [&] { return settled(a) && settled(b); }, 90000));
    EXPECT_TRUE(conflictCopies(first.folder.filePath(QStringLiteral("Ovrane"))).isEmpty());
    EXPECT_TRUE(conflictCopies(second.folder.filePath(QStringLiteral("Ovrane"))).isEmpty());
}

// Two computers switched on at once (B before A's format file has come over): the two
// catalogues meet in one folder and end as one on both; then a deletion on A meets an edit of
// the same object on B, made after it: the object comes back whole on both. Syncthing keeps
// its own timing here.
TEST(SyncthingMirror, TwoComputersSwitchedOnAtOnceEndWithOneCatalogueAndAnEditWinsOverAnOlderDeletion)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("syncthing"));
    if (program.isEmpty())
        GTEST_SKIP() << "syncthing is not installed (scripts/setup.sh installs it)";
    SyncthingInstance first;
    SyncthingInstance second;
    ASSERT_TRUE(first.generate(program));
    ASSERT_TRUE(second.generate(program));
    first.configure(first, second, false);
    second.configure(second, first, false);
    first.start(program);
    second.start(program);

    Computer a(first.folder.path(), QStringLiteral("machine-a"));
    Computer b(second.folder.path(), QStringLiteral("machine-b"));
    a.addObject(QStringLiteral("Benchy"));
    a.addObject(QStringLiteral("Cube"));
    a.save();
    b.addObject(QStringLiteral("Vase"));
    b.save();
    // Each computer sets up again when the mirror stopped, as the application does at its
    // next scan or launch.
    auto tend = [](Computer& c) {
        if (!c.engine->isRunning())
            (void)c.engine->setUp();
        QCoreApplication::processEvents();
    };
    (void)a.engine->setUp();
    (void)b.engine->setUp();
    const QStringList all{QStringLiteral("Benchy"), QStringLiteral("Cube"), QStringLiteral("Vase")};
    // One catalogue: both folders name the same one, and the computer whose catalogue joined
    // the other's said so.
    const auto format = [](const SyncthingInstance& instance) {
        QFile file(instance.folder.filePath(QStringLiteral("Ovrane/catalogue/format.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QList<MirrorNotice> told;
    const bool joined = converge(a, b, [&] {
        tend(a);
        tend(b);
        told += a.engine->takeNotices() + b.engine->takeNotices();
        return a.engine->isRunning() && b.engine->isRunning() && a.objectNames() == all && b.objectNames() == all
            && !format(first).isEmpty() && format(first) == format(second)
            && std::any_of(told.cbegin(), told.cend(), [](const MirrorNotice& n) { return n.kind == MirrorNotice::Kind::joinedOtherCatalogue; });
    }, 240000);
    ASSERT_TRUE(joined) << a.objectNames().join(QLatin1Char(',')).toStdString() << " / " << b.objectNames().join(QLatin1Char(',')).toStdString()
                        << first.log().toStdString() << second.log().toStdString();

    a.main().deleteRecord(a.object(QStringLiteral("Cube")));
    a.save();
    a.push();
    QThread::msleep(1100); // B's edit is the newer
    b.object(QStringLiteral("Cube"))->setNotes(QStringLiteral("imprimé en PETG"));
    b.save();
    auto revived = [](Computer& c) {
        Object3D* cube = c.object(QStringLiteral("Cube"));
        return c.objectNames().size() == 3 && cube && cube->notes() == QStringLiteral("imprimé en PETG")
            && cube->fileExtension() == QStringLiteral("stl");
    };
    EXPECT_TRUE(converge(a, b, [&] { return revived(a) && revived(b); }, 240000))
        << a.objectNames().join(QLatin1Char(',')).toStdString() << " / " << b.objectNames().join(QLatin1Char(',')).toStdString();
}
