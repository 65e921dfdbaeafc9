#include "App/AppRelaunch.h"
#include "App/ExternalRequest.h"
#include "App/SingleInstance.h"
#include "Paths/StandardPaths.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <future>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString executable()
{
    return QStringLiteral(OVRANE_EXECUTABLE);
}

// Starts the real program under the test's private folders (inherited) with the arguments.
std::unique_ptr<QProcess> startOvrane(const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(executable());
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start();
    return process;
}

// True once a start of the program would be forwarded to a running one.
bool someoneListens(const QString& socketPath, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(200))
            return true;
        QTest::qWait(50);
    }
    return false;
}

} // namespace

TEST(ExternalRequest, ReadsFilesAndObjectAddressesFromTheCommandLine)
{
    const ExternalRequest request = ExternalRequest::fromArguments(
        {QStringLiteral("-ui-testing"), QStringLiteral("pièce.stl"), QStringLiteral("../autre/vis.3mf"),
         QStringLiteral("ovrane://object/6F1C-AB"), QStringLiteral("ovrane://library/x"), QStringLiteral("https://exemple.fr/a.stl"),
         QStringLiteral("file:///tmp/b.obj"), QStringLiteral("--"), QStringLiteral("-tiret.ply")},
        QStringLiteral("/home/u/Modèles"));
    EXPECT_EQ(request.fileURLs,
              (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/u/Modèles/pièce.stl")), QUrl::fromLocalFile(QStringLiteral("/home/u/autre/vis.3mf")),
                           QUrl::fromLocalFile(QStringLiteral("/tmp/b.obj")), QUrl::fromLocalFile(QStringLiteral("/home/u/Modèles/-tiret.ply"))}));
    EXPECT_EQ(request.objectIdentifiers, QStringList{QStringLiteral("6F1C-AB")});
    EXPECT_EQ(ExternalRequest::decode(request.encode()), request);
}

TEST(ExternalRequest, EveryArgumentIsCarriedWholeOrNamedAsRefused)
{
    // Address-like texts with bytes that are not UTF-8, as a shell passes them, among plain names.
    QStringList arguments;
    for (const char* bytes : {"cube.stl", "file\377//[", "file:////[", "file:///tmp/ok.3mf", "file\377:////[", "vis\377.stl",
                              "ovrane://library/x", "ovrane://object/", "https://exemple.fr/a.stl", "", "ovrane://object/AB%20C"})
        arguments.append(QString::fromLocal8Bit(bytes));
    const ExternalRequest::FromArguments parsed = ExternalRequest::parseArguments(arguments, QStringLiteral("/home/u"));
    EXPECT_EQ(ExternalRequest::decode(parsed.request.encode()), parsed.request);
    EXPECT_EQ(parsed.request.fileURLs.size() + parsed.request.objectIdentifiers.size() + parsed.refused.size(), arguments.size());
    EXPECT_TRUE(parsed.refused.contains(QStringLiteral("file:////[")));
    for (const QString& refused : {QStringLiteral("ovrane://library/x"), QStringLiteral("ovrane://object/"),
                                   QStringLiteral("https://exemple.fr/a.stl"), QString()})
        EXPECT_TRUE(parsed.refused.contains(refused)) << refused.toStdString();
    EXPECT_TRUE(parsed.request.fileURLs.contains(QUrl::fromLocalFile(QStringLiteral("/home/u/cube.stl"))));
    EXPECT_TRUE(parsed.request.fileURLs.contains(QUrl::fromLocalFile(QStringLiteral("/tmp/ok.3mf"))));
}

TEST(ExternalRequest, RefusesAnythingButAWholeWellTypedRequest)
{
    for (const char* bytes : {"", "[]", "{\"urls\":[]}", "{\"urls\":[1],\"objects\":[]}", "{\"urls\":[\"https://x/y\"],\"objects\":[]}",
                              "{\"urls\":[],\"objects\":[\"\"]}", "{\"urls\":[],\"objects\":[\"a\"]"})
        EXPECT_FALSE(ExternalRequest::decode(QByteArray(bytes)).has_value()) << bytes;
    EXPECT_FALSE(ExternalRequest::decode(QByteArray(ExternalRequest::maximumEncodedSize + 1, ' ')).has_value());
}

TEST(SingleInstance, ASecondStartForwardsFilesAndAnObjectAndEnds)
{
    SingleInstance primary(SingleInstance::defaultName(), SingleInstance::defaultDirectory(), nullptr,
                           SingleInstance::defaultLockPath());
    ASSERT_EQ(primary.claim({}), SingleInstance::Outcome::primary);
    QSignalSpy received(&primary, &SingleInstance::requestReceived);

    auto second = startOvrane({QStringLiteral("cube.stl"), QStringLiteral("ovrane://object/ABC-123")});
    ASSERT_TRUE(received.wait(10000));
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    const auto request = received.first().first().value<ExternalRequest>();
    ASSERT_EQ(request.fileURLs.size(), 1);
    EXPECT_EQ(request.fileURLs.first().toLocalFile(), QDir::current().filePath(QStringLiteral("cube.stl")));
    EXPECT_EQ(request.objectIdentifiers, QStringList{QStringLiteral("ABC-123")});
}

TEST(SingleInstance, ASocketAndALockLeftByACrashAreTakenOver)
{
    QTemporaryDir runtime;
    SingleInstance instance(QStringLiteral("ovrane-test"), runtime.path());
    // A socket file nobody listens on, as a killed process leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(instance.socketPath());
    std::memcpy(address.sun_path, path.constData(), path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    // A lock file naming a process that no longer exists.
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"));
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 gonePid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    QFile lock(instance.lockPath());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(gonePid) + "\ntrue\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();

    ASSERT_EQ(instance.claim({}), SingleInstance::Outcome::primary);
    QSignalSpy received(&instance, &SingleInstance::requestReceived);
    // Another start forwards to it (on a thread of its own: forwarding blocks until answered).
    ExternalRequest request;
    request.objectIdentifiers = {QStringLiteral("X")};
    auto forwarded = std::async(std::launch::async, [&] {
        SingleInstance second(QStringLiteral("ovrane-test"), runtime.path());
        return second.claim(request);
    });
    ASSERT_TRUE(received.wait(5000));
    EXPECT_EQ(forwarded.get(), SingleInstance::Outcome::forwarded);
    EXPECT_EQ(received.first().first().value<ExternalRequest>(), request);
}

// A start while the instance quits waits for it to end and takes its place, instead of handing
// its request to a process that will not show it.
TEST(SingleInstance, AStartWhileTheInstanceQuitsTakesItsPlace)
{
    QTemporaryDir runtime;
    SingleInstance quitting(QStringLiteral("ovrane-test"), runtime.path());
    ASSERT_EQ(quitting.claim({}), SingleInstance::Outcome::primary);
    QSignalSpy received(&quitting, &SingleInstance::requestReceived);
    quitting.beginQuitting();
    auto next = std::async(std::launch::async, [&] {
        SingleInstance second(QStringLiteral("ovrane-test"), runtime.path());
        const SingleInstance::Outcome outcome = second.claim({});
        second.release();
        return outcome;
    });
    // The later start is told, and neither ends nor takes the folder while the old process
    // holds its lock.
    QElapsedTimer told;
    told.start();
    while (told.elapsed() < 1500)
        QTest::qWait(50); // the quitting instance answers on this thread
    EXPECT_EQ(next.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    EXPECT_TRUE(received.isEmpty());
    quitting.release();
    ASSERT_EQ(next.wait_for(std::chrono::milliseconds(20000)), std::future_status::ready);
    EXPECT_EQ(next.get(), SingleInstance::Outcome::primary);
}

TEST(SingleInstance, ARelaunchWaitsForTheOldProcessToLetGo)
{
    auto old = startOvrane({QStringLiteral("-ui-testing")});
    ASSERT_TRUE(old->waitForStarted());
    SingleInstance probe(SingleInstance::defaultName(true));
    ASSERT_TRUE(someoneListens(probe.socketPath(), 10000));

    auto relaunched = startOvrane({QStringLiteral("-ui-testing"), QString::fromLatin1(AppRelaunch::relaunchArgument)});
    ASSERT_TRUE(relaunched->waitForStarted());
    // While the old one runs, the new one neither forwards nor ends.
    EXPECT_FALSE(relaunched->waitForFinished(1000));
    ::kill(old->processId(), SIGTERM);
    ASSERT_TRUE(old->waitForFinished(10000));
    EXPECT_EQ(old->exitCode(), 0);
    // The new process takes over and listens.
    EXPECT_TRUE(someoneListens(probe.socketPath(), 10000));
    EXPECT_EQ(relaunched->state(), QProcess::Running);
    ::kill(relaunched->processId(), SIGTERM);
    ASSERT_TRUE(relaunched->waitForFinished(10000));
    EXPECT_EQ(relaunched->exitCode(), 0);
}

TEST(SingleInstance, ARelaunchThatCannotGetTheLockSaysSoAndEnds)
{
    SingleInstance old(SingleInstance::defaultName(true), SingleInstance::defaultDirectory(), nullptr,
                       SingleInstance::defaultLockPath(true));
    ASSERT_EQ(old.claim({}), SingleInstance::Outcome::primary);
    auto relaunched = startOvrane({QStringLiteral("-ui-testing"), QString::fromLatin1(AppRelaunch::relaunchArgument)});
    relaunched->setProcessChannelMode(QProcess::SeparateChannels);
    ASSERT_TRUE(relaunched->waitForFinished(15000));
    EXPECT_EQ(relaunched->exitCode(), 1);
}

TEST(AppRelaunch, TheScriptStartsTheProgramOnlyOnceTheOldProcessIsGone)
{
    QTemporaryDir folder;
    const QString marker = folder.filePath(QStringLiteral("relaunched"));
    const QString program = folder.filePath(QStringLiteral("program with 'quotes' $(true)"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/relaunched\"\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);

    QProcess old;
    old.start(QStringLiteral("/bin/sleep"), {QStringLiteral("1.8")});
    ASSERT_TRUE(old.waitForStarted());
    ASSERT_TRUE(AppRelaunch::start(old.processId(), program));
    QTest::qWait(1400);
    EXPECT_FALSE(QFile::exists(marker));
    ASSERT_TRUE(old.waitForFinished(5000));
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(marker) && timer.elapsed() < 3000)
        QTest::qWait(50);
    ASSERT_TRUE(QFile::exists(marker));
    QTest::qWait(100);
    QFile written(marker);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().trimmed(), QByteArray("--relaunch"));
}

// "Repartir d'une base neuve…" under UI tests: the relaunched process gets the mode and the
// scratch folder back, and as it runs the user's store is never opened.
TEST(AppRelaunch, ARelaunchUnderUITestsStaysUnderUITests)
{
    QTemporaryDir folder;
    const QString marker = folder.filePath(QStringLiteral("arguments"));
    const QString program = folder.filePath(QStringLiteral("program"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/arguments.new\"\n"
                 "mv \"$(dirname \"$0\")/arguments.new\" \"$(dirname \"$0\")/arguments\"\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    const QString scratch = QDir(QDir::tempPath()).filePath(QStringLiteral("OvraneUITests-RELAUNCH-") + QString::number(QCoreApplication::applicationPid()));
    ASSERT_TRUE(QDir().mkpath(scratch));

    QProcess old;
    old.start(QStringLiteral("/bin/true"));
    ASSERT_TRUE(old.waitForStarted());
    const qint64 oldPid = old.processId();
    ASSERT_TRUE(old.waitForFinished(5000));
    ASSERT_TRUE(AppRelaunch::start(oldPid, program, AppRelaunch::keptArguments(true, scratch)));
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(marker) && timer.elapsed() < 20000)
        QTest::qWait(50);
    QFile written(marker);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QStringList arguments = QString::fromUtf8(written.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(arguments, (QStringList{QStringLiteral("--relaunch"), QStringLiteral("-ui-testing"),
                                      QStringLiteral("--ui-testing-scratch=") + scratch}));

    // The real program with those arguments, beside a store of the user's.
    const QString store = QDir(StandardPaths::dataDirectory()).filePath(QStringLiteral("default.store"));
    TestSupport::writeFile(store, QByteArray());
    auto relaunched = startOvrane(arguments);
    SingleInstance probe(SingleInstance::defaultName(true), SingleInstance::defaultDirectory());
    EXPECT_TRUE(someoneListens(probe.socketPath(), 20000));
    EXPECT_EQ(relaunched->state(), QProcess::Running);
    ::kill(relaunched->processId(), SIGTERM);
    ASSERT_TRUE(relaunched->waitForFinished(20000));
    EXPECT_EQ(relaunched->exitCode(), 0);
    EXPECT_EQ(QFileInfo(store).size(), 0);
    for (const char* left : {"default.store-wal", "default.store-shm", "default.store.lock"})
        EXPECT_FALSE(QFile::exists(QDir(StandardPaths::dataDirectory()).filePath(QLatin1String(left)))) << left;
    EXPECT_TRUE(QDir(scratch).exists());
    QDir(scratch).removeRecursively();
}

// The lock lives beside the store: a start with a runtime folder of its own (another session,
// another XDG_RUNTIME_DIR) does not become a second instance on the same store.
TEST(SingleInstance, OneProcessPerStoreWhateverTheRuntimeFolder)
{
    QTemporaryDir data, runtimeA, runtimeB;
    const auto start = [&](const QTemporaryDir& runtime) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        process->setProcessEnvironment(environment);
        process->setProgram(executable());
        process->setArguments({QStringLiteral("-ui-testing")});
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->start();
        return process;
    };
    QFile::setPermissions(runtimeA.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(runtimeB.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    auto first = start(runtimeA);
    ASSERT_TRUE(first->waitForStarted());
    // Listening means it holds the lock.
    QDir runtime(runtimeA.path());
    QElapsedTimer timer;
    timer.start();
    while (runtime.entryList({QStringLiteral("*.socket")}, QDir::System).isEmpty() && timer.elapsed() < 15000)
        QTest::qWait(50);
    ASSERT_TRUE(someoneListens(runtime.filePath(runtime.entryList({QStringLiteral("*.socket")}, QDir::System).value(0)), 10000));

    auto second = start(runtimeB);
    ASSERT_TRUE(second->waitForFinished(15000)) << "a second process runs on the same store";
    EXPECT_EQ(second->exitCode(), 1);
    ::kill(first->processId(), SIGTERM);
    ASSERT_TRUE(first->waitForFinished(15000));
    EXPECT_EQ(first->exitCode(), 0);
}

// The socket's folder is the user's alone: a folder others may write to is refused (no lock,
// no socket, nothing forwarded), and the default folder is private even without a runtime folder.
TEST(SingleInstance, NeverListensOrForwardsInAFolderOthersCanReach)
{
    QTemporaryDir shared;
    ::chmod(QFile::encodeName(shared.path()).constData(), 01777);
    SingleInstance instance(QStringLiteral("ovrane-test"), shared.path());
    EXPECT_EQ(instance.claim({}), SingleInstance::Outcome::unreachable);
    EXPECT_FALSE(instance.isPrimary());
    EXPECT_TRUE(QDir(shared.path()).isEmpty());

    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    const QString fallback = SingleInstance::defaultDirectory();
    if (!runtime.isNull())
        qputenv("XDG_RUNTIME_DIR", runtime);
    EXPECT_NE(QDir(fallback).absolutePath(), QDir::temp().absolutePath());
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(fallback).constData(), &info), 0);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(info.st_mode & 077, 0u);
}

// Idle connections are bounded and closed after a while, and an accept that fails (no
// descriptor left) does not end the listening: other starts still get through.
TEST(SingleInstance, KeepsListeningThroughIdleConnectionsAndFailedAccepts)
{
    QTemporaryDir runtime;
    SingleInstance instance(QStringLiteral("ovrane-test"), runtime.path());
    instance.setIdleTimeout(std::chrono::milliseconds(400));
    ASSERT_EQ(instance.claim({}), SingleInstance::Outcome::primary);
    QSignalSpy received(&instance, &SingleInstance::requestReceived);
    const auto forwardOnce = [&] {
        ExternalRequest request;
        request.objectIdentifiers = {QStringLiteral("X")};
        auto forwarded = std::async(std::launch::async, [&] {
            SingleInstance second(QStringLiteral("ovrane-test"), runtime.path());
            return second.claim(request);
        });
        QElapsedTimer timer;
        timer.start();
        while (forwarded.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && timer.elapsed() < 10000)
            QTest::qWait(20);
        return forwarded.get();
    };

    // Idle connections, more than are served at once.
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < SingleInstance::maximumConnections + 8; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(instance.socketPath());
        ASSERT_TRUE(idle.back()->waitForConnected(2000));
        QCoreApplication::processEvents(); // taken in: the system's queue of connections stays short
    }
    QTest::qWait(100);
    // They are closed after the idle time; the instance then serves again.
    QElapsedTimer timer;
    timer.start();
    const auto allClosed = [&] {
        for (const auto& socket : idle)
            if (socket->state() != QLocalSocket::UnconnectedState)
                return false;
        return true;
    };
    while (!allClosed() && timer.elapsed() < 5000) {
        for (const auto& socket : idle)
            socket->waitForDisconnected(1);
        QTest::qWait(20);
    }
    EXPECT_TRUE(allClosed());
    EXPECT_EQ(forwardOnce(), SingleInstance::Outcome::forwarded);

    // An accept that fails for want of a descriptor: the client's socket is made first, then
    // the process may open no more.
    const int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(client, 0);
    rlimit previous{};
    ::getrlimit(RLIMIT_NOFILE, &previous);
    rlimit tight = previous;
    tight.rlim_cur = rlim_t(client + 1);
    // Every descriptor up to the client's is taken, so none is free for the accept.
    std::vector<int> fillers;
    int spare = -1;
    while ((spare = ::dup(client)) >= 0 && spare < client)
        fillers.push_back(spare);
    if (spare >= 0)
        ::close(spare);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(instance.socketPath());
    std::memcpy(address.sun_path, path.constData(), path.size());
    EXPECT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    QTest::qWait(300); // the instance's accept fails here
    ::setrlimit(RLIMIT_NOFILE, &previous);
    for (const int fd : fillers)
        ::close(fd);
    ::close(client);
    EXPECT_EQ(forwardOnce(), SingleInstance::Outcome::forwarded);
    EXPECT_EQ(received.size(), 2);
}
