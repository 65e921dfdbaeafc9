// The catalogue mirror at 100,000 objects on the road a user takes: two instances of ovrane,
// each in a home of its own with its store and its own copy of the cloud folder, and between
// the two copies a carrier doing what a sync client does (a new or changed file is written
// beside under a temporary name, then renamed into place; a deleted file is deleted; a file
// at a time, in no particular order). Each instance reports what its first catalogue window
// shows (the catalogue probe) and every gap of its event loop of a frame or more (the launch
// probe's watch). The phases, one run each, in order:
//  - Join: computer A (N objects, 100,000 unless OVRANE_BENCH_OBJECTS says otherwise) turns
//    the cloud on and writes its catalogue to its folder; then computer B (102 objects of its
//    own) turns it on: from B's start to its window showing both catalogues (goal < 15 s), what
//    the window showed on the way (the progress), and B's longest stall meanwhile.
//  - QuitDuringJoin: a third computer quits (SIGTERM) while it joins: the time the process
//    takes to end (goal < 2 s), and that the next start opens and finishes the join.
//  - SteadyEdits: A and B running, the cloud on, for OVRANE_BENCH_STEADY_S seconds (300 by
//    default): every 10 s an edit on B (a print recorded through ovrane-cli) and one on A (a
//    favourite, through ovrane-cli); B's longest stall (goal < 50 ms) and the time from each of
//    A's segments landing in B's folder to B's sidebar showing its favourite (goal < 2 s).
//    Then the control: B's catalogue copied into a home with the cloud off, the same edits on
//    it for the same time: its longest stall, and the ratio between the two.
// The figures are wall-clock times on a machine others may share: read them with its load
// (reported) and against the control, run the same way at the same time.
//   xvfb-run -a bench/bench_cloud_mirror
#include "App/CatalogueProbe.h"
#include "App/LaunchProbe.h"
#include "Cloud/CloudFolder.h"
#include "Defaults/UserDefaults.h"
#include "Persistence/ModelContext.h"
#include "Store/Object3D.h"
#include "Store/OvraneDataController.h"
#include "Sync/SyncNames.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <thread>

namespace {

int objectCount()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("OVRANE_BENCH_OBJECTS", &ok);
    return ok && value > 0 ? value : 100000;
}

int steadySeconds()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("OVRANE_BENCH_STEADY_S", &ok);
    return ok && value > 0 ? value : 300;
}

constexpr int ownObjects = 102;     // what B holds before it joins
constexpr int editEveryMs = 10000;

qint64 nowNanoseconds()
{
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2) : QString();
}

double firstLoad()
{
    return loadAverage().section(QLatin1Char(' '), 0, 0).toDouble();
}

QString program(const char* name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/") + QLatin1String(name));
}

// A home of private folders with its store, its preferences and its copy of the cloud folder.
struct Home {
    QTemporaryDir root;
    QString data() const { return root.filePath(QStringLiteral("data")); }
    QString storeFolder() const { return root.filePath(QStringLiteral("data/Ovrane")); }
    QString cloud() const { return root.filePath(QStringLiteral("cloud")); }
    QString config() const { return root.filePath(QStringLiteral("config/Ovrane/Ovrane.conf")); }

    explicit Home(bool cloudOn)
    {
        root.setAutoRemove(!qEnvironmentVariableIsSet("OVRANE_BENCH_KEEP_HOME"));
        if (!root.autoRemove())
            std::fprintf(stderr, "home kept: %s\n", qPrintable(root.path()));
        for (const char* name : {"data/Ovrane", "config/Ovrane", "cache", "runtime", "cloud"})
            QDir(root.path()).mkpath(QString::fromLatin1(name));
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QSettings settings(config(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("hasSeenWelcome"), true);
        settings.setValue(QStringLiteral("ovrane.didSeedExampleLibrary"), true);
        setCloud(cloudOn);
    }

    void setCloud(bool on)
    {
        QSettings settings(config(), QSettings::IniFormat);
        settings.setValue(QString::fromLatin1(OvraneDataController::cloudSyncEnabledKey), on);
        settings.setValue(QString::fromLatin1(CloudFolder::pathKey), cloud());
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
        environment.insert(QString::fromLatin1(LaunchProbe::variable), QStringLiteral("1"));
        // Watched for as long as it runs: every gap of a frame or more is reported.
        environment.insert(QString::fromLatin1(LaunchProbe::watchVariable), QStringLiteral("36000000"));
        environment.insert(QString::fromLatin1(CatalogueProbe::variable), QStringLiteral("1"));
        return environment;
    }

    // Fills the store with `count` objects named by `prefix`, as a catalogue of the local store.
    QStringList fill(int count, const QString& prefix)
    {
        UserDefaults defaults(QStringLiteral("bench-cloud-mirror"));
        defaults.setValue(QString::fromLatin1(OvraneDataController::cloudSyncEnabledKey), false);
        OvraneDataController controller({storeFolder(), &defaults, std::nullopt});
        ModelContext& context = controller.container().mainContext();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QStringList identifiers;
        for (int i = 0; i < count; ++i) {
            const QString name = prefix + QString::number(i);
            auto* object = new Object3D(name, QUrl::fromLocalFile(QStringLiteral("/home/u/Modèles/") + name + QStringLiteral(".stl")),
                                        QStringLiteral("stl"), 123456, QStringLiteral("Modèles"), std::nullopt, now, now);
            object->setTags({QStringLiteral("PLA"), QStringLiteral("Support")});
            context.insert(object);
            identifiers.append(object->searchIdentifier());
            if (i % 5000 == 4999 && !context.save())
                qFatal("cannot fill the store");
        }
        if (!context.save())
            qFatal("cannot fill the store");
        defaults.clear();
        return identifiers;
    }
};

// A running instance and what its probes said.
class Instance {
public:
    Instance(const Home& home) : m_home(home) {}
    ~Instance() { stop(); }

    void start()
    {
        m_process = std::make_unique<QProcess>();
        m_process->setProgram(program("ovrane"));
        m_process->setProcessEnvironment(m_home.environment());
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_started = nowNanoseconds();
        m_process->start();
        m_process->waitForStarted(10000);
    }

    // Reads what the probes wrote so far.
    void poll()
    {
        if (!m_process)
            return;
        m_process->waitForReadyRead(0);
        m_buffer += m_process->readAllStandardOutput();
        for (qsizetype end = m_buffer.indexOf('\n'); end >= 0; end = m_buffer.indexOf('\n')) {
            const QList<QByteArray> fields = m_buffer.left(end).trimmed().split(' ');
            if (qEnvironmentVariableIsSet("OVRANE_BENCH_ECHO"))
                std::fprintf(stderr, "probe: %s\n", m_buffer.left(end).constData());
            m_buffer.remove(0, end + 1);
            if (fields.value(0) == "catalogue" && fields.size() == 4)
                m_shown.append({fields[1].toLongLong(), fields[2].toLongLong(), fields[3].toLongLong()});
            else if (fields.value(0) == "gap" && fields.size() == 3)
                m_gaps.append({fields[1].toLongLong(), fields[2].toDouble()});
            else if (fields.value(0) == "shown")
                m_firstFrame = fields.value(1).toLongLong();
        }
    }

    // Runs the event loop of this program until `done` or the time is up.
    bool waitFor(const std::function<bool()>& done, int milliseconds)
    {
        QDeadlineTimer deadline(milliseconds);
        for (;;) {
            poll();
            if (done())
                return true;
            if (deadline.hasExpired() || !isRunning())
                return false;
            QThread::msleep(20);
        }
    }

    bool isRunning() const { return m_process && m_process->state() != QProcess::NotRunning; }

    // Asks the process to quit as the session does and answers how long it took to end (ms),
    // none when it did not end within a minute (it is then killed).
    std::optional<double> quit()
    {
        if (!isRunning())
            return 0.0;
        const qint64 asked = nowNanoseconds();
        ::kill(pid_t(m_process->processId()), SIGTERM);
        if (!m_process->waitForFinished(60000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
            return std::nullopt;
        }
        poll();
        return double(nowNanoseconds() - asked) / 1e6;
    }
    void stop()
    {
        if (isRunning())
            (void)quit();
    }

    // Runs ovrane-cli against this instance; answers whether it succeeded.
    bool cli(const QStringList& arguments)
    {
        QProcess client;
        client.setProcessEnvironment(m_home.environment());
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(program("ovrane-cli"), arguments);
        return client.waitForFinished(60000) && client.exitCode() == 0;
    }

    struct Shown {
        qint64 at;
        qint64 objects;
        qint64 favorites;
    };
    struct Gap {
        qint64 began;
        double milliseconds;
    };
    const QList<Shown>& shown() const { return m_shown; }
    const QList<Gap>& gaps() const { return m_gaps; }
    qint64 started() const { return m_started; }
    qint64 firstFrame() const { return m_firstFrame; }
    qint64 objects() const { return m_shown.isEmpty() ? -1 : m_shown.last().objects; }
    qint64 favorites() const { return m_shown.isEmpty() ? -1 : m_shown.last().favorites; }
    // The longest gap that began in [from, to).
    double longestGap(qint64 from, qint64 to) const
    {
        double longest = 0;
        for (const Gap& gap : m_gaps)
            if (gap.began >= from && gap.began < to)
                longest = std::max(longest, gap.milliseconds);
        return longest;
    }

private:
    const Home& m_home;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_buffer;
    QList<Shown> m_shown;
    QList<Gap> m_gaps;
    qint64 m_started = 0;
    qint64 m_firstFrame = 0;
};

// What a sync client does between two copies of a folder, on a thread of its own: every
// quarter of a second, each file new or changed on one side (by size and modification time)
// is copied to the other under a temporary name, then renamed into place; each file gone from
// the side it came from is deleted on the other. Hidden files (the writers' temporary files)
// are not carried. Files of the mirror's journals get the time they landed noted.
class Carrier {
public:
    Carrier(QString a, QString b) : m_a(std::move(a)), m_b(std::move(b))
    {
        m_thread = std::thread([this] {
            while (!m_stop) {
                pass(m_a, m_b, m_fromA);
                pass(m_b, m_a, m_fromB);
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
        });
    }
    ~Carrier()
    {
        m_stop = true;
        m_thread.join();
    }

    // The moments the files of the given journal landed in B's copy, by segment name.
    QList<std::pair<QString, qint64>> landedInB(const QString& device) const
    {
        const QMutexLocker lock(&m_mutex);
        QList<std::pair<QString, qint64>> landed;
        for (auto it = m_landedInB.cbegin(); it != m_landedInB.cend(); ++it)
            if (it.key().contains(QStringLiteral("/journal/") + device + QLatin1Char('/')))
                landed.append({it.key(), it.value()});
        return landed;
    }

private:
    struct Known {
        qint64 size = -1;
        qint64 modified = 0;
    };

    void pass(const QString& from, const QString& to, QHash<QString, Known>& carried)
    {
        QSet<QString> present;
        for (QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = it.next();
            const QFileInfo info(path);
            if (info.fileName().startsWith(QLatin1Char('.')))
                continue;
            const QString relative = QDir(from).relativeFilePath(path);
            present.insert(relative);
            const Known now{info.size(), info.lastModified().toMSecsSinceEpoch()};
            const auto known = carried.constFind(relative);
            if (known != carried.cend() && known->size == now.size && known->modified == now.modified)
                continue;
            const QString target = QDir(to).filePath(relative);
            // A file the other side wrote itself and that came back unchanged stays.
            if (QFileInfo(target).size() == now.size && QFileInfo::exists(target) && sameBytes(path, target)) {
                carried.insert(relative, now);
                continue;
            }
            QDir().mkpath(QFileInfo(target).absolutePath());
            const QString temporary = QFileInfo(target).absolutePath() + QStringLiteral("/.syncthing.") + QFileInfo(target).fileName() + QStringLiteral(".tmp");
            QFile::remove(temporary);
            if (!QFile::copy(path, temporary))
                continue;
            if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0)
                continue;
            carried.insert(relative, now);
            if (&carried == &m_fromA) {
                const QMutexLocker lock(&m_mutex);
                m_landedInB.insert(relative, nowNanoseconds());
            }
        }
        for (auto it = carried.begin(); it != carried.end();) {
            if (present.contains(it.key())) {
                ++it;
                continue;
            }
            QFile::remove(QDir(to).filePath(it.key()));
            it = carried.erase(it);
        }
    }

    static bool sameBytes(const QString& a, const QString& b)
    {
        QFile first(a);
        QFile second(b);
        return first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly) && first.readAll() == second.readAll();
    }

    QString m_a;
    QString m_b;
    QHash<QString, Known> m_fromA;
    QHash<QString, Known> m_fromB;
    mutable QMutex m_mutex;
    QHash<QString, qint64> m_landedInB;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The run's computers, made once: A with the large catalogue, B with a small one.
struct World {
    Home a{true};
    Home b{true};
    QStringList aObjects;
    QStringList bObjects;
    std::unique_ptr<Instance> runningA;
    std::unique_ptr<Instance> runningB;
    std::unique_ptr<Carrier> carrier;
    bool joined = false;
    QString deviceA; // A's journal, named before anything of B's reaches A's copy
};
World* world = nullptr;

// The computer whose description is in the home's copy of the folder, when it is the only one.
// Once the carrier runs, every computer's description is in every copy: which one sorts first
// by name is then chance, so the device is read only before.
QString onlyDeviceOf(const Home& home)
{
    const QStringList files = QDir(home.cloud() + QStringLiteral("/Ovrane/catalogue/devices")).entryList(QDir::Files);
    return files.size() == 1 ? QFileInfo(files.first()).completeBaseName().section(QLatin1Char('.'), 0, 0) : QString();
}

// A starts with the cloud on and writes its catalogue to its folder (not measured).
bool startA(benchmark::State& state)
{
    if (world->runningA)
        return true;
    world->runningA = std::make_unique<Instance>(world->a);
    const qint64 begun = nowNanoseconds();
    world->runningA->start();
    // Written once its description is: the set-up's last step.
    const QString devices = world->a.cloud() + QStringLiteral("/Ovrane/catalogue/devices");
    if (!world->runningA->waitFor([&] { return !QDir(devices).entryList(QDir::Files).isEmpty(); }, 1800000)) {
        state.SkipWithError("A did not write its catalogue to the cloud folder");
        return false;
    }
    state.counters["a_first_export_s"] = double(nowNanoseconds() - begun) / 1e9;
    world->deviceA = onlyDeviceOf(world->a);
    if (world->deviceA.isEmpty()) {
        state.SkipWithError("A's description is not alone in its copy of the folder");
        return false;
    }
    return true;
}

void Join(benchmark::State& state)
{
    const int count = objectCount();
    for (auto _ : state) {
        if (!startA(state))
            return;
        world->carrier = std::make_unique<Carrier>(world->a.cloud(), world->b.cloud());
        const double load = firstLoad();
        world->runningB = std::make_unique<Instance>(world->b);
        Instance& b = *world->runningB;
        b.start();
        const bool joined = b.waitFor([&] { return b.objects() == count + ownObjects; }, 1800000);
        const qint64 end = b.shown().isEmpty() ? nowNanoseconds() : b.shown().last().at;
        const double seconds = double(end - b.started()) / 1e9;
        state.SetIterationTime(seconds);
        if (!joined) {
            state.SkipWithError("B did not show both catalogues");
            return;
        }
        world->joined = true;
        state.counters["join_s"] = seconds;
        state.counters["first_frame_s"] = double(b.firstFrame() - b.started()) / 1e9;
        state.counters["join_longest_stall_ms"] = b.longestGap(b.firstFrame(), end);
        state.counters["load_at_start"] = load;
        state.counters["load_at_end"] = firstLoad();
        // What the window showed on the way: the number of times its count rose, and the
        // counts it showed at each fifth of the join.
        int rises = 0;
        qint64 previous = -1;
        for (const Instance::Shown& shown : b.shown()) {
            rises += shown.objects > previous && previous >= 0 ? 1 : 0;
            previous = shown.objects;
        }
        state.counters["count_rises"] = rises;
        for (int fifth = 1; fifth < 5; ++fifth) {
            const qint64 at = b.started() + (end - b.started()) * fifth / 5;
            qint64 objects = 0;
            for (const Instance::Shown& shown : b.shown())
                if (shown.at <= at)
                    objects = shown.objects;
            state.counters["shown_at_" + std::to_string(fifth * 20) + "pct"] = double(objects);
        }
    }
}

void QuitDuringJoin(benchmark::State& state)
{
    for (auto _ : state) {
        if (!startA(state))
            return;
        // A's catalogue as it is now (B's objects joined it when the join ran first).
        world->runningA->poll();
        const qint64 count = world->runningA->objects();
        Home c(true);
        c.fill(ownObjects, QStringLiteral("C "));
        Carrier carrier(world->a.cloud(), c.cloud());
        // The folder is there before C starts, as when the cloud is turned on on a computer
        // whose sync client has caught up.
        QDeadlineTimer caughtUp(600000);
        while (!QFileInfo::exists(c.cloud() + QStringLiteral("/Ovrane/catalogue/devices")) && !caughtUp.hasExpired())
            QThread::msleep(100);
        QThread::sleep(2);
        Instance first(c);
        first.start();
        // Quit a few seconds into the join.
        first.waitFor([&] { return first.objects() >= 0; }, 600000);
        QThread::sleep(3);
        const qint64 shownBefore = first.objects();
        const std::optional<double> ended = first.quit();
        state.SetIterationTime(ended.value_or(60000) / 1e3);
        state.counters["quit_ms"] = ended.value_or(-1);
        state.counters["shown_at_quit"] = double(shownBefore);
        state.counters["load"] = firstLoad();
        Instance second(c);
        second.start();
        const qint64 restarted = nowNanoseconds();
        const bool finished = second.waitFor([&] { return second.objects() == count + ownObjects; }, 1800000);
        state.counters["restart_opened"] = second.firstFrame() > 0 ? 1 : 0;
        state.counters["restart_join_s"] = finished ? double(second.shown().last().at - restarted) / 1e9 : -1;
        if (!ended)
            state.SkipWithError("the process did not end within a minute");
        else if (!finished)
            state.SkipWithError("the next start did not finish the join");
        (void)second.quit();
    }
}

// Edits every 10 s on `here` (a print on one of its objects) and, when given, on `there`
// (a favourite on a new object each time) for `seconds`; answers when each edit of `there`
// was asked, in order.
QList<qint64> editFor(Instance& here, const QString& hereObject, Instance* there, const QStringList& thereObjects, int seconds)
{
    QList<qint64> asked;
    const qint64 end = nowNanoseconds() + qint64(seconds) * 1000000000LL;
    int round = 0;
    while (nowNanoseconds() < end) {
        const qint64 roundStart = nowNanoseconds();
        (void)here.cli({QStringLiteral("print"), hereObject, QStringLiteral("Mk4"), QStringLiteral("PLA")});
        if (there) {
            asked.append(nowNanoseconds());
            (void)there->cli({QStringLiteral("favorite"), thereObjects.value(round + 1)});
        }
        ++round;
        here.waitFor([&] { return nowNanoseconds() >= roundStart + qint64(editEveryMs) * 1000000; }, editEveryMs + 1000);
        if (there)
            there->poll();
    }
    return asked;
}

void SteadyEdits(benchmark::State& state)
{
    const int seconds = steadySeconds();
    for (auto _ : state) {
        if (!world->joined || !world->runningB) {
            state.SkipWithError("needs the join before it");
            return;
        }
        Instance& a = *world->runningA;
        Instance& b = *world->runningB;
        // What follows the join (the merge of twins and its protective copy, the search index)
        // is the join's, not the steady state's.
        b.waitFor([] { return false; }, 20000);
        const double loadBefore = firstLoad();
        const qint64 from = nowNanoseconds();
        const qint64 favoritesBefore = b.favorites();
        const QList<qint64> asked = editFor(b, world->bObjects.first(), &a, world->aObjects, seconds);
        b.waitFor([&] { return b.favorites() >= favoritesBefore + asked.size(); }, 30000);
        const qint64 to = nowNanoseconds();
        const double stall = b.longestGap(from, to);
        // Each favourite of A: its segment landed in B's copy after it was asked, and B showed
        // it when the count of favourites reached it.
        QList<qint64> landings;
        for (const auto& [name, at] : world->carrier->landedInB(world->deviceA))
            if (at >= from)
                landings.append(at);
        std::sort(landings.begin(), landings.end());
        double worst = 0;
        int shownEdits = 0;
        for (int i = 0; i < asked.size(); ++i) {
            const auto landed = std::find_if(landings.cbegin(), landings.cend(), [&](qint64 at) { return at >= asked[i]; });
            const auto seen = std::find_if(b.shown().cbegin(), b.shown().cend(), [&](const Instance::Shown& shown) {
                return shown.at >= asked[i] && shown.favorites >= favoritesBefore + i + 1;
            });
            if (landed == landings.cend() || seen == b.shown().cend())
                continue;
            ++shownEdits;
            worst = std::max(worst, double(seen->at - *landed) / 1e6);
        }
        const double loadMiddle = firstLoad();

        // The control: B's catalogue as it is now, with the cloud off, the same edits.
        (void)b.quit();
        world->runningB.reset();
        Home control(false);
        QDir(control.storeFolder()).removeRecursively();
        QDir().mkpath(control.storeFolder());
        for (const QString& name : QDir(world->b.storeFolder()).entryList(QDir::Files))
            if (!name.endsWith(QLatin1String(".lock")))
                QFile::copy(QDir(world->b.storeFolder()).filePath(name), QDir(control.storeFolder()).filePath(name));
        Instance off(control);
        off.start();
        off.waitFor([&] { return off.objects() > 0; }, 600000);
        QThread::sleep(5);
        const qint64 controlFrom = nowNanoseconds();
        editFor(off, world->bObjects.first(), nullptr, {}, seconds);
        const double controlStall = off.longestGap(controlFrom, nowNanoseconds());
        (void)off.quit();

        state.SetIterationTime(stall / 1e3);
        state.counters["longest_stall_ms"] = stall;
        state.counters["control_longest_stall_ms"] = controlStall;
        state.counters["stall_ratio"] = controlStall > 0 ? stall / controlStall : 0;
        state.counters["remote_edits"] = double(asked.size());
        state.counters["remote_edits_shown"] = shownEdits;
        state.counters["remote_worst_landing_to_shown_ms"] = worst;
        state.counters["load_before"] = loadBefore;
        state.counters["load_middle"] = loadMiddle;
        state.counters["load_after"] = firstLoad();
    }
}

BENCHMARK(Join)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SteadyEdits)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(QuitDuringJoin)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    World made;
    world = &made;
    // The stores are made with the benchmark's own preferences, never the user's.
    qputenv("XDG_CONFIG_HOME", made.a.root.filePath(QStringLiteral("config")).toLocal8Bit());
    std::fprintf(stderr, "filling A with %d objects (load %s)\n", objectCount(), qPrintable(loadAverage()));
    made.aObjects = made.a.fill(objectCount(), QStringLiteral("Pièce "));
    made.bObjects = made.b.fill(ownObjects, QStringLiteral("B "));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    made.runningB.reset();
    made.runningA.reset();
    made.carrier.reset();
    return 0;
}
