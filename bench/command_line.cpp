// The command line and the desktop search on a catalogue of N objects (100,000 unless
// OVRANE_BENCH_OBJECTS says otherwise), one object in a thousand named with a rarer word:
//  - `ovrane-cli search WORD --json` against a running `ovrane --background`, from the start of
//    the command-line process to its end (its output read);
//  - the desktop search provider's answer (GNOME Shell's GetInitialResultSet, then
//    GetResultMetas of the first results) over a private D-Bus session bus;
//  - the entity query by name (a part of the name, case and accents ignored).
// Run it under xvfb-run (the application starts without a window, but with a display).
#include "Defaults/UserDefaults.h"
#include "Intents/InstanceAddress.h"
#include "Intents/Object3DEntityQuery.h"
#include "Intents/ObjectNameTable.h"
#include "Persistence/ModelContext.h"
#include "Search/DesktopSearchProviders.h"
#include "Search/ObjectSearchEntry.h"
#include "Search/SearchIndex.h"
#include "Search/SearchIndexManager.h"
#include "Store/Object3D.h"
#include "Store/OvraneDataController.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <csignal>

namespace {

int objectCount()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("OVRANE_BENCH_OBJECTS", &ok);
    return ok && value > 0 ? value : 100000;
}

const char rareWord[] = "Engrenage";

// Private folders for the whole run, set in this process's environment before anything reads
// them, so the application started below and this process agree on every path.
struct Home {
    QTemporaryDir root;
    QString data() const { return root.filePath(QStringLiteral("data")); }

    Home()
    {
        for (const char* name : {"data/Ovrane", "config", "cache", "runtime"})
            QDir(root.path()).mkpath(QString::fromLatin1(name));
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_DATA_HOME", data().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", root.filePath(QStringLiteral("cache")).toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", root.filePath(QStringLiteral("runtime")).toLocal8Bit());
    }
};

Home* home = nullptr;
OvraneDataController* store = nullptr;
QDBusConnection* shell = nullptr;

QString indexPath()
{
    return QDir(home->data()).filePath(QStringLiteral("Ovrane/search-index.sqlite"));
}

// The store and its search index, as the application keeps them.
void fill()
{
    static UserDefaults defaults(QStringLiteral("bench-command-line"));
    defaults.setValue(QString::fromLatin1(OvraneDataController::cloudSyncEnabledKey), false);
    store = new OvraneDataController({QDir(home->data()).filePath(QStringLiteral("Ovrane")), &defaults, std::nullopt});
    ModelContext& context = store->container().mainContext();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<SearchableItem> items;
    for (int i = 0; i < objectCount(); ++i) {
        const QString name = i % 1000 == 7 ? QStringLiteral("%1 n°%2").arg(QLatin1String(rareWord)).arg(i)
                                           : QStringLiteral("Pièce %1 – modèle").arg(i);
        auto* object = new Object3D(name, QUrl::fromLocalFile(QStringLiteral("/home/u/Modèles/") + name + QStringLiteral(".stl")),
                                    QStringLiteral("stl"), 123456, QStringLiteral("Modèles"), std::nullopt, now, now);
        object->setTags({QStringLiteral("PLA"), QStringLiteral("Support")});
        context.insert(object);
        items.append(ObjectSearchEntry::of(*object));
    }
    if (!context.save())
        qFatal("cannot build the store");
    auto index = SearchIndex::open(indexPath());
    if (!index || !(*index)->index(items))
        qFatal("cannot build the search index");
}

QString program(const char* name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/") + QLatin1String(name));
}

qint64 startApplication()
{
    QProcess process;
    process.setProgram(program("ovrane"));
    process.setArguments({QStringLiteral("--background")});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        qFatal("cannot start ovrane");
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000) {
        QLocalSocket socket;
        socket.connectToServer(InstanceAddress::socketPath());
        if (socket.waitForConnected(200))
            return pid;
        QThread::msleep(100);
    }
    qFatal("ovrane does not listen");
}

qint64 applicationPid = 0;

void BM_Cli_SearchJson(benchmark::State& state)
{
    if (!applicationPid)
        applicationPid = startApplication();
    qint64 hits = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess process;
        process.start(program("ovrane-cli"), {QStringLiteral("search"), QString::fromLatin1(rareWord).toLower(), QStringLiteral("--json")});
        if (!process.waitForFinished(30000) || process.exitCode() != 0) {
            state.SkipWithError("ovrane-cli failed");
            return;
        }
        const QByteArray output = process.readAllStandardOutput();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        hits = output.count("\"id\"");
        if (hits == 0)
            state.SetLabel(output.left(200).toStdString() + process.readAllStandardError().left(300).toStdString());
    }
    state.counters["objects"] = objectCount();
    state.counters["hits"] = double(hits);
}

void BM_SearchProvider_Answer(benchmark::State& state)
{
    const auto call = [](const char* method, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(DesktopSearchProviders::serviceName),
                                                              QLatin1String(DesktopSearchProviders::gnomeObjectPath),
                                                              QStringLiteral("org.gnome.Shell.SearchProvider2"), QLatin1String(method));
        message.setArguments(arguments);
        return shell->call(message, QDBus::BlockWithGui, 5000);
    };
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QDBusMessage results = call("GetInitialResultSet", {QStringList{QStringLiteral("engrenage")}});
        const QStringList first = results.arguments().value(0).toStringList().mid(0, 5);
        const QDBusMessage metas = call("GetResultMetas", {first});
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (results.type() != QDBusMessage::ReplyMessage || metas.type() != QDBusMessage::ReplyMessage || first.isEmpty()) {
            state.SkipWithError("the provider did not answer");
            return;
        }
    }
}

void BM_EntityQuery_ByName(benchmark::State& state)
{
    ModelContext& context = store->container().mainContext();
    // As the application keeps it: made by the first query, kept while nothing is renamed.
    ObjectNameTable names(context);
    for (auto _ : state) {
        auto found = Object3DEntityQuery::objectsMatching(context, QStringLiteral("ENGRENAGE"), &names);
        if (!found || found->isEmpty()) {
            state.SkipWithError("the query found nothing");
            return;
        }
        benchmark::DoNotOptimize(found->size());
    }
}

BENCHMARK(BM_Cli_SearchJson)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SearchProvider_Answer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_EntityQuery_ByName)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Home privateHome;
    home = &privateHome;
    fill();
    // The desktop search providers on a bus of the run's own, as the application registers them.
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!bus.waitForStarted() || !bus.waitForReadyRead(5000))
        qFatal("cannot start dbus-daemon");
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    QDBusConnection provider = QDBusConnection::connectToBus(address, QStringLiteral("provider"));
    QDBusConnection caller = QDBusConnection::connectToBus(address, QStringLiteral("shell"));
    shell = &caller;
    QObject owner;
    if (!DesktopSearchProviders::registerOn(provider, {indexPath(), QLatin1String(SearchIndexManager::objectsSearchDomain), 50, {}, {}, {}}, &owner))
        qFatal("cannot register the providers");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (applicationPid)
        ::kill(pid_t(applicationPid), SIGTERM);
    bus.kill();
    bus.waitForFinished();
    return 0;
}
