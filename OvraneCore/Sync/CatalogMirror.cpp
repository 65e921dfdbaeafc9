#include "Sync/CatalogMirror.h"

#include "Concurrency/WorkPools.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Store/FilamentSpool.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/PrinterProfile.h"
#include "Store/Tag.h"
#include "Sync/SyncNames.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QThread>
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


// What an import (or a set-up's join) has saved into the catalogue so far, noted on the
// mirror's thread from the import context's saves.
struct Landing {
    MirrorEvent event;
    bool announced = false;
    qint64 announcedRecords = 0; // what the last word said had landed
    QElapsedTimer sinceProgress;
};

// Whether a save may have made twins of records the deduplicator merges: new records of the
// kinds it groups, or a new value of the field they are grouped by.
bool mayHoldDuplicates(const ContextChanges& changes)
{
    static const QHash<QString, QString> keys{
        {QLatin1String(Object3D::entityName), QStringLiteral("searchIdentifier")},
        {QLatin1String(Library::entityName), QStringLiteral("libraryIdentifier")},
        {QLatin1String(Tag::entityName), QStringLiteral("name")},
        {QLatin1String(PrinterProfile::entityName), QStringLiteral("profileIdentifier")},
        {QLatin1String(FilamentSpool::entityName), QStringLiteral("spoolIdentifier")}};
    for (const PersistentIdentifier& identifier : changes.inserted)
        if (keys.contains(identifier.entityName))
            return true;
    for (const ContextChanges::Update& update : changes.updated) {
        const auto key = keys.constFind(update.identifier.entityName);
        if (key != keys.cend() && update.properties.contains(*key))
            return true;
    }
    return false;
}

// The engine's side, on the mirror's thread.
class MirrorWorker : public QObject {
public:
    static constexpr int progressIntervalMilliseconds = 250;

    MirrorWorker(CatalogMirror& owner, ModelContainer& container, MirrorEngine::Options options, CatalogMirror::Timing timing)
        : m_owner(owner), m_folder(options.cloudFolder), m_timing(timing)
    {
        // Each saved batch of an import: announced at once when it is the first, then at most
        // four times a second, after the pace is kept.
        options.batchSaved = [this, paced = std::move(options.batchSaved)] {
            if (paced)
                paced();
            batchLanded();
        };
        m_engine.emplace(container, std::move(options));
        // Children, so they move to the mirror's thread with the worker.
        m_flushTimer.setParent(this);
        m_importTimer.setParent(this);
        m_scanTimer.setParent(this);
        m_watcher.setParent(this);
    }

    MirrorEngine& engine() { return *m_engine; }
    bool isStopping() const { return m_owner.m_stopping->load(); }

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

    // On the mirror's thread: a save of the import context (the engine applying other
    // computers' changes).
    void noteLanded(const ContextChanges& changes)
    {
        if (!m_landing)
            return;
        qint64 objects = 0;
        changes.forEachIdentifier([&objects](const PersistentIdentifier& identifier) {
            if (identifier.entityName == QLatin1String(Object3D::entityName))
                ++objects;
        });
        m_landing->event.receivedObjects += objects;
        m_landing->event.receivedRecords += changes.inserted.size() + changes.updated.size() + changes.deleted.size();
        m_landing->event.mayHoldDuplicates = m_landing->event.mayHoldDuplicates || mayHoldDuplicates(changes);
    }

    void setUp()
    {
        if (isStopping())
            return;
        beginLanding(MirrorEvent::Kind::setup, true);
        auto done = m_engine->setUp();
        endLanding(done ? std::nullopt : std::optional<SyncError>(done.error()));
        tell();
        // Watched before it is said to run: a file that lands once it runs is seen.
        watch();
        m_owner.setRunning(m_engine->isRunning());
    }

    void exportNow()
    {
        if (!m_engine->isRunning()) {
            // A set-up that failed for a passing reason (the folder's disk not mounted yet).
            if (!m_engine->stopReason() && !isStopping())
                setUp();
            if (!m_engine->isRunning())
                return;
        }
        if (!m_engine->hasPendingExport())
            return;
        MirrorEvent event = started(MirrorEvent::Kind::exportChanges);
        auto flushed = m_engine->flush();
        finish(event, flushed ? std::nullopt : std::optional<SyncError>(flushed.error()));
        tell();
        m_owner.setRunning(m_engine->isRunning());
        if (!flushed && flushed.error().isTransient())
            m_flushTimer.start(std::max(m_timing.flushDelayMilliseconds, 5000));
    }

    void importNow()
    {
        if (isStopping())
            return;
        if (!m_engine->isRunning()) {
            if (!m_engine->stopReason())
                setUp();
            return;
        }
        beginLanding(MirrorEvent::Kind::import, false);
        const MirrorEngine::ImportOutcome outcome = m_engine->importChanges();
        // Nothing new and nothing wrong, after an import that went well: not an exchange.
        const bool quiet = !m_landing->announced && !outcome.fault && outcome.segments == 0
            && m_landing->event.receivedRecords == 0 && !m_lastImportFailed;
        if (quiet)
            m_landing.reset();
        else
            endLanding(outcome.fault);
        if (!outcome.fault || outcome.fault->kind != SyncError::Kind::interrupted)
            m_lastImportFailed = outcome.fault.has_value();
        tell();
        m_owner.setRunning(m_engine->isRunning());
        watch();
    }

private:
    // What the engine did by itself in the work that just ended.
    void tell()
    {
        for (const MirrorNotice& notice : m_engine->takeNotices())
            emit m_owner.noticed(notice);
    }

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
        // A quit cuts the work short: nothing to tell anyone.
        if (error && error->kind == SyncError::Kind::interrupted)
            return;
        event.endDate = QDateTime::currentDateTime();
        event.succeeded = !error;
        event.error = error;
        emit m_owner.event(event);
    }

    void beginLanding(MirrorEvent::Kind kind, bool announce)
    {
        m_landing.emplace();
        m_landing->event.id = QUuid::createUuid();
        m_landing->event.kind = kind;
        m_landing->event.startDate = QDateTime::currentDateTime();
        if (announce)
            announceLanding();
    }

    void announceLanding()
    {
        m_landing->announced = true;
        m_landing->announcedRecords = m_landing->event.receivedRecords;
        m_landing->sinceProgress.start();
        emit m_owner.event(m_landing->event);
    }

    void batchLanded()
    {
        if (!m_landing || m_landing->event.receivedRecords == 0)
            return;
        // The first records that land are told at once (a set-up's start said only that it
        // began), the next at the pace.
        if (!m_landing->announced || m_landing->announcedRecords == 0
            || m_landing->sinceProgress.elapsed() >= progressIntervalMilliseconds)
            announceLanding();
    }

    void endLanding(const std::optional<SyncError>& error)
    {
        Landing landing = std::move(*m_landing);
        m_landing.reset();
        if (error && error->kind == SyncError::Kind::interrupted)
            return;
        if (!landing.announced)
            emit m_owner.event(landing.event);
        finish(landing.event, error);
    }

    // The folders where other computers' new files appear: their journals and the thumbnails.
    // Only folders of ours are watched: a link in the folder is a stranger's item, never
    // followed, so what happens where it leads is none of the mirror's business (and a folder
    // replaced by a link since it was watched is let go).
    void watch()
    {
        const QString self = m_engine->device();
        QStringList folders{QString(), QLatin1String(SyncNames::journalFolder), QLatin1String(SyncNames::thumbnailsFolder)};
        for (const QString& device : m_folder.names(QLatin1String(SyncNames::journalFolder), MirrorFolder::Kinds::folders))
            if (SyncNames::isDeviceIdentifier(device) && device != self)
                folders.append(MirrorFolder::journalOf(device));
        QStringList wanted;
        for (const QString& folder : std::as_const(folders))
            if (m_folder.isOwnFolder(folder))
                wanted.append(folder.isEmpty() ? m_folder.root() : m_folder.root() + QLatin1Char('/') + folder);
        const QStringList watched = m_watcher.directories();
        for (const QString& folder : watched)
            if (!wanted.contains(folder))
                m_watcher.removePath(folder);
        bool added = false;
        for (const QString& folder : std::as_const(wanted))
            if (!watched.contains(folder))
                added = m_watcher.addPath(folder) || added;
        // What landed in a folder between the last look and its watch was seen by nobody: one
        // more look (a scan that finds nothing new says nothing).
        if (added)
            m_importTimer.start();
    }

    CatalogMirror& m_owner;
    MirrorFolder m_folder;
    std::optional<MirrorEngine> m_engine;
    CatalogMirror::Timing m_timing;
    std::optional<Landing> m_landing;
    bool m_lastImportFailed = false;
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
    qRegisterMetaType<MirrorNotice>();
    m_folder = QDir::cleanPath(options.cloudFolder) + QLatin1Char('/') + QLatin1String(SyncNames::folderName);
    m_pace = std::make_shared<GuiPace>(&container.mainContext());
    options.batchSaved = [pace = m_pace, given = std::move(options.batchSaved)] {
        pace->batchSaved();
        if (given)
            given();
    };
    options.stopRequested = [stopping = m_stopping] { return stopping->load(); };
    m_worker = new MirrorWorker(*this, container, std::move(options), timing);
    m_thread = WorkPools::startMirrorThread();
    m_worker->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    // Every save, on the saving thread. Another context's: noted at once (the engine's pending
    // list is locked), written from the mirror's thread after the last save settles. The
    // engine's own (on the mirror's thread): what landed in the catalogue.
    MirrorWorker* worker = m_worker;
    m_saves = QObject::connect(&container, &ModelContainer::contextDidSave, worker,
                               [worker](ModelContext* context, const ContextChanges& changes) {
                                   if (context == worker->engine().importContext()) {
                                       worker->noteLanded(changes);
                                       return;
                                   }
                                   worker->engine().noteSaved(changes);
                                   QMetaObject::invokeMethod(worker, [worker] { worker->saved(); }, Qt::QueuedConnection);
                               },
                               Qt::DirectConnection);
}

CatalogMirror::~CatalogMirror()
{
    stop();
}

void CatalogMirror::start()
{
    if (!m_thread)
        return;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->begin(); }, Qt::QueuedConnection);
}

void CatalogMirror::syncNow()
{
    if (!m_thread)
        return;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->scan(); }, Qt::QueuedConnection);
}

void CatalogMirror::flush()
{
    if (!m_thread || !m_thread->isRunning())
        return;
    // The GUI thread waits for the mirror here: the mirror must not wait for it meanwhile.
    m_pace->release();
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->exportNow(); }, Qt::BlockingQueuedConnection);
    m_pace->hold();
}

void CatalogMirror::stop()
{
    if (!m_thread)
        return;
    QObject::disconnect(m_saves);
    m_stopping->store(true); // the import or join under way ends after the batch it saves
    m_pace->release();       // for good: the GUI thread now waits for the mirror's end
    flush();
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
    setRunning(false);
}

void CatalogMirror::requestSurvey()
{
    if (!m_thread)
        return;
    QMetaObject::invokeMethod(
        m_worker, [this, worker = m_worker] { emit surveyed(worker->engine().survey()); }, Qt::QueuedConnection);
}

QString CatalogMirror::device() const { return m_thread ? m_worker->engine().device() : QString(); }

void CatalogMirror::setRunning(bool running)
{
    // The first word is said whatever it is: "not running" after a failed set-up too.
    if (m_running.exchange(running) != running || !m_saidRunning.exchange(true))
        emit runningChanged(running);
}
