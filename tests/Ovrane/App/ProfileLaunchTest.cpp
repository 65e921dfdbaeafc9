// The real programs on profiles of their own, as a user meets them: a fresh profile where
// nothing was chosen yet, and data folders that take no writes (read-only, full).
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const char tetrahedron[] = "solid t\n"
                           "facet normal 0 0 -1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
                           "facet normal 0 -1 0\nouter loop\nvertex 0 0 0\nvertex 0 0 1\nvertex 1 0 0\nendloop\nendfacet\n"
                           "facet normal -1 0 0\nouter loop\nvertex 0 0 0\nvertex 0 1 0\nvertex 0 0 1\nendloop\nendfacet\n"
                           "endsolid t\n";

// A home of its own: data, settings, caches and the instance socket inside it, no session bus.
struct Profile {
    QTemporaryDir home;

    QString data() const { return home.filePath(QStringLiteral("data")); }
    QString ovraneData() const { return data() + QStringLiteral("/Ovrane"); }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }
};

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ProgramRun run(const Profile& profile, const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessEnvironment(profile.environment());
    process.start(program, arguments);
    process.closeWriteChannel();
    ProgramRun result;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not end";
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Ends the process whose number the profile's lock names (the instance the command line started).
void endInstance(const Profile& profile)
{
    QFile lock(profile.ovraneData() + QStringLiteral("/default.store.lock"));
    if (!lock.open(QIODevice::ReadOnly))
        return;
    const pid_t pid = pid_t(lock.readLine().trimmed().toLongLong());
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    QElapsedTimer timer;
    timer.start();
    while (::kill(pid, 0) == 0 && timer.elapsed() < 20000)
        QTest::qWait(50);
}

QStringList filesUnder(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QFileInfo(it.next()).fileName());
    return found;
}

} // namespace

// Nothing was ever chosen for backups: the import's protective copy goes to this computer.
TEST(ProfileLaunch, AFirstImportFromTheCommandLineIsProtectedOnThisComputer)
{
    Profile profile;
    QTemporaryDir models;
    TestSupport::writeFile(models.filePath(QStringLiteral("Vis.stl")), tetrahedron);
    const ProgramRun imported = run(profile, QStringLiteral(OVRANE_CLI_EXECUTABLE), {QStringLiteral("import"), models.path()});
    endInstance(profile);
    EXPECT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    EXPECT_FALSE(imported.err.contains(QStringLiteral("Choisissez d'abord"))) << imported.err.toStdString();
    const QStringList copies = filesUnder(profile.ovraneData() + QStringLiteral("/Sauvegardes"));
    EXPECT_TRUE(copies.filter(QStringLiteral("beforeImport")).size() == 1) << copies.join(' ').toStdString();
}

// A later start hands its address over and ends at once with its code, whatever the running
// instance does with it: nothing waits for an answer from the user (a dialog no one sees
// would hold a terminal, or a desktop's launcher, for good).
TEST(ProfileLaunch, ALaterStartWithAnUnknownObjectEndsAtOnceWithItsCode)
{
    Profile profile;
    // The instance, started in the background by the command line.
    const ProgramRun started = run(profile, QStringLiteral(OVRANE_CLI_EXECUTABLE), {QStringLiteral("suggestions")});
    ASSERT_EQ(started.exitCode, 0) << started.err.toStdString();
    QProcess later;
    later.setProcessEnvironment(profile.environment());
    later.start(QStringLiteral(OVRANE_EXECUTABLE), {QStringLiteral("ovrane://object/NOPE")});
    later.closeWriteChannel();
    const bool ended = later.waitForFinished(60000);
    if (!ended) {
        later.kill();
        later.waitForFinished();
    }
    endInstance(profile);
    ASSERT_TRUE(ended) << "the later start still ran after a minute";
    EXPECT_EQ(later.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(later.readAllStandardError()).contains(QStringLiteral("Cet objet est introuvable dans le catalogue Ovrane. (NOPE)")));
}

namespace {

// Starts `ovrane --background` in a mount namespace of its own where `prepare` (a shell
// command, the data folder as $1) has made the data folder refuse writes; the socket lives
// outside it. Null when this machine allows no such namespace.
std::unique_ptr<QProcess> startOnUnwritableData(const Profile& profile, const QString& prepare)
{
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        return nullptr;
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")});
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
        return nullptr;
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = profile.environment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), profile.home.filePath(QStringLiteral("run")));
    process->setProcessEnvironment(environment);
    process->start(QStringLiteral("unshare"),
                   {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"), prepare + QStringLiteral(" && exec \"$2\" --background"),
                    QStringLiteral("sh"), profile.ovraneData(), QStringLiteral(OVRANE_EXECUTABLE)});
    return process;
}

// What the program says on standard error until it says `wanted` or ends.
QString errorOutputUntil(QProcess& process, const QString& wanted)
{
    QString said;
    QElapsedTimer timer;
    timer.start();
    while (!said.contains(wanted) && timer.elapsed() < 60000) {
        if (process.state() == QProcess::NotRunning)
            break;
        process.waitForReadyRead(100);
        said += QString::fromUtf8(process.readAllStandardError());
    }
    return said + QString::fromUtf8(process.readAllStandardError());
}

void expectServesWithoutWriting(Profile& profile, const QString& prepare, const QString& told)
{
    QDir().mkpath(profile.ovraneData());
    QDir().mkpath(profile.home.filePath(QStringLiteral("run")));
    QFile::setPermissions(profile.home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const auto process = startOnUnwritableData(profile, prepare);
    if (!process)
        GTEST_SKIP() << "no mount namespace on this machine";
    const QString said = errorOutputUntil(*process, told);
    ASSERT_TRUE(said.contains(told)) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("ne répond pas"))) << said.toStdString();
    // The instance serves: the command line reaches it and gets an answer.
    QProcess cli;
    QProcessEnvironment environment = profile.environment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), profile.home.filePath(QStringLiteral("run")));
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(OVRANE_CLI_EXECUTABLE), {QStringLiteral("search"), QStringLiteral("vis"), QStringLiteral("--json")});
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_EQ(cli.readAllStandardOutput().trimmed(), QByteArray("[]"));
    EXPECT_EQ(process->state(), QProcess::Running);
    process->terminate();
    ASSERT_TRUE(process->waitForFinished(30000));
    EXPECT_EQ(process->exitCode(), 0);
}

} // namespace

// The lock beside the store cannot be written: the program says why and opens all the same,
// its catalogue in memory, instead of taking the folder for another instance's.
TEST(ProfileLaunch, AReadOnlyDataFolderOpensAndSaysWhy)
{
    Profile profile;
    expectServesWithoutWriting(profile, QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\""),
                               QStringLiteral("lecture seule"));
}

TEST(ProfileLaunch, AFullDiskOpensAndSaysWhy)
{
    Profile profile;
    expectServesWithoutWriting(profile,
                               QStringLiteral("mount -t tmpfs -o size=256k tmpfs \"$1\" && { head -c 1M /dev/zero > \"$1/remplissage\" 2>/dev/null || true; }"),
                               QStringLiteral("plein"));
}
