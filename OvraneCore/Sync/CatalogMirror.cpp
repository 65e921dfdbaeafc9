#include "Sync/CatalogMirror.h"

#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Sync/SyncNames.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>

// Keeps the mirror at most one saved batch ahead of the GUI thread's context. Each save of an
// import's batch queues its merge on the GUI thread; Qt delivers every event queued before a
// turn in that turn, so a mirror running ahead would leave the GUI thread a pile of merges to
// take in at once. After each save the mirror waits until the GUI thread has taken in the one
// before, then marks its own. While the GUI thread itself waits for the mirror (a flush, the
// end), nothing is waited for; a GUI thread that does not answer within a few seconds is not
// waited for either.
class GuiPace {
public:
    explicit GuiPace(QObject* guiThreadObject) : m_target(guiThreadObject) {}

    // On the mirror's thread, after a batch's save.
    void batchSaved()
    {
        const std::shared_ptr<State> state = m_state;
        {
            std::unique_lock lock(state->mutex);
            state->changed.wait_for(lock, std::chrono::seconds(3), [&] { return state->outstanding == 0 || state->releases > 0; });
            ++state->outstanding;
        }
        QMetaObject::invokeMethod(
            m_target,
            [state] {
                const std::lock_guard lock(state->mutex);
                --state->outstanding;
                state->changed.notify_all();
            },
            Qt::QueuedConnection);
    }

    // On the GUI thread, before and after it waits for the mirror.
    void release()
    {
        const std::lock_guard lock(m_state->mutex);
        ++m_state->releases;
        m_state->changed.notify_all();
    }
    void hold()
    {
        const std::lock_guard lock(m_state->mutex);
        --m_state->releases;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int outstanding = 0;
        int releases = 0; // the GUI thread is waiting for the mirror
    };
    QObject* m_target;
    std::shared_ptr<State> m_state = std::make_shared<State>(); // shared with the queued marks
};


// The engine's side, on the mirror's thread.
class MirrorWorker : public QObject {
public:
    MirrorWorker(CatalogMirror& owner, ModelContainer& container, MirrorEngine::Options options, CatalogMirror::Timing timing)
        : m_owner(owner), m_engine(container, std::move(options)), m_timing(timing)
    {
        // Children, so they move to the mirror's thread with the worker.
        m_flushTimer.setParent(this);
        m_importTimer.setParent(this);
        m_scanTimer.setParent(this);
        m_watcher.setParent(this);
    }

    MirrorEngine& engine() { return m_engine; }

    void begin()
    {
        m_flushTimer.setSingleShot(true);
        m_flushTimer.setInterval(m_timing.flushDelayMilliseconds);
        m_importTimer.setSingleShot(true);
        m_importTimer.setInterval(m_timing.importDelayMilliseconds);
        m_scanTimer.setInterval(m_timing.scanIntervalMilliseconds);
        QObject::connect(&m_flushTimer, &QTimer::timeout, this, [this] { exportNow(); });
        QObject::connect(&m_importTimer, &QTimer::timeout, this, [this] { importNow(); });
        QObject::connect(&m_scanTimer, &QTimer::timeout, this, [this] { importNow(); });
        QObject::connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_importTimer.start(); });
        QObject::connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { m_importTimer.start(); });
        setUp();
        m_scanTimer.start();
    }

    void saved() { m_flushTimer.start(); }
    void scan() { m_importTimer.start(); }

    void setUp()
    {
        MirrorEvent event = started(MirrorEvent::Kind::setup);
        auto done = m_engine.setUp();
        finish(event, done ? std::nullopt : std::optional<SyncError>(done.error()));
        m_owner.setRunning(m_engine.isRunning());
        watch();
    }

    void exportNow()
    {
        if (!m_engine.isRunning()) {
            // A set-up that failed for a passing reason (the folder's disk not mounted yet).
            if (!m_engine.stopReason())
                setUp();
            if (!m_engine.isRunning())
                return;
        }
        if (!m_engine.hasPendingExport())
            return;
        MirrorEvent event = started(MirrorEvent::Kind::exportChanges);
        auto flushed = m_engine.flush();
        finish(event, flushed ? std::nullopt : std::optional<SyncError>(flushed.error()));
        m_owner.setRunning(m_engine.isRunning());
        if (!flushed && flushed.error().isTransient())
            m_flushTimer.start(std::max(m_timing.flushDelayMilliseconds, 5000));
    }

    void importNow()
    {
        if (!m_engine.isRunning()) {
            if (!m_engine.stopReason())
                setUp();
            return;
        }
        MirrorEvent event = started(MirrorEvent::Kind::import);
        const MirrorEngine::ImportOutcome outcome = m_engine.importChanges();
        finish(event, outcome.fault);
        m_owner.setRunning(m_engine.isRunning());
        watch();
    }

private:
    MirrorEvent started(MirrorEvent::Kind kind)
    {
        MirrorEvent event;
        event.id = QUuid::createUuid();
        event.kind = kind;
        event.startDate = QDateTime::currentDateTime();
        emit m_owner.event(event);
        return event;
    }

    void finish(MirrorEvent event, const std::optional<SyncError>& error)
    {
        event.endDate = QDateTime::currentDateTime();
        event.succeeded = !error;
        event.error = error;
        emit m_owner.event(event);
    }

    // The folders where new files appear: the journal of each computer and the thumbnails.
    void watch()
    {
        const QString root = m_engine.mirrorFolder();
        QStringList folders{root, root + QStringLiteral("/journal"), root + QStringLiteral("/thumbnails")};
        for (const QString& device : QDir(root + QStringLiteral("/journal")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (SyncNames::isDeviceIdentifier(device))
                folders.append(root + QStringLiteral("/journal/") + device);
        const QStringList watched = m_watcher.directories();
        for (const QString& folder : folders)
            if (!watched.contains(folder) && QDir(folder).exists())
                m_watcher.addPath(folder);
    }

    CatalogMirror& m_owner;
    MirrorEngine m_engine;
    CatalogMirror::Timing m_timing;
    QTimer m_flushTimer;
    QTimer m_importTimer;
    QTimer m_scanTimer;
    QFileSystemWatcher m_watcher;
};

CatalogMirror::CatalogMirror(ModelContainer& container, MirrorEngine::Options options, Timing timing, QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<MirrorEvent>();
    qRegisterMetaType<SyncFolderSurvey>();
    m_folder = QDir::cleanPath(options.cloudFolder) + QLatin1Char('/') + QLatin1String(SyncNames::folderName);
    m_thread.setObjectName(QStringLiteral("ovrane-mirror"));
    m_pace = std::make_shared<GuiPace>(&container.mainContext());
    options.batchSaved = [pace = m_pace] { pace->batchSaved(); };
    m_worker = new MirrorWorker(*this, container, std::move(options), timing);
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // Every save of another context, on the saving thread: noted at once (the engine's pending
    // list is locked), written from the mirror's thread after the last save settles.
    MirrorWorker* worker = m_worker;
    m_saves = QObject::connect(&container, &ModelContainer::contextDidSave, worker,
                               [worker](ModelContext* context, const ContextChanges& changes) {
                                   if (context == worker->engine().importContext())
                                       return;
                                   worker->engine().noteSaved(changes);
                                   QMetaObject::invokeMethod(worker, [worker] { worker->saved(); }, Qt::QueuedConnection);
                               },
                               Qt::DirectConnection);
    m_thread.start();
}

CatalogMirror::~CatalogMirror()
{
    QObject::disconnect(m_saves);
    m_pace->release(); // for good: the GUI thread now waits for the mirror's end
    flush();
    m_thread.quit();
    m_thread.wait();
}

void CatalogMirror::start()
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->begin(); }, Qt::QueuedConnection);
}

void CatalogMirror::syncNow()
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->scan(); }, Qt::QueuedConnection);
}

void CatalogMirror::flush()
{
    if (!m_thread.isRunning())
        return;
    // The GUI thread waits for the mirror here: the mirror must not wait for it meanwhile.
    m_pace->release();
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->exportNow(); }, Qt::BlockingQueuedConnection);
    m_pace->hold();
}

void CatalogMirror::requestSurvey()
{
    QMetaObject::invokeMethod(
        m_worker, [this, worker = m_worker] { emit surveyed(worker->engine().survey()); }, Qt::QueuedConnection);
}

QString CatalogMirror::device() const { return m_worker->engine().device(); }

void CatalogMirror::setRunning(bool running)
{
    if (m_running.exchange(running) != running)
        emit runningChanged(running);
}
