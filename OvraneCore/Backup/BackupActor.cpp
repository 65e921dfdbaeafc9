/*
 * Runs the backup jobs on one dedicated thread, using a ModelContext that is made, used and
 * dropped there. Jobs arrive as queued calls on m_host, behind the renewContext() that the
 * constructor queues, and each first tests that the context exists. Copies and restores open a
 * BackupStore for the directory, work through the context, then swap it for a fresh one. Stopping
 * cancels the copy under way and queues the release of the context and the end of the thread
 * behind the jobs already waiting.
 */
#include "Backup/BackupActor.h"

#include "Backup/BackupFaultPoints.h"
#include "Backup/BackupManifest.h"
#include "Backup/BackupStore.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Store/FilamentSpool.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/PrintProject.h"
#include "Store/PrinterProfile.h"
#include "Store/Tag.h"

BackupActor::BackupActor(ModelContainer& container, QObject* parent) : QObject(parent), m_container(container)
{
    m_thread.setObjectName(QStringLiteral("Sauvegardes"));
    // Made without a parent, since Qt cannot move an object that has one to another thread.
    m_host = new QObject;
    m_host->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_host, &QObject::deleteLater);
    m_thread.start();
    // The context is made on the worker thread, which owns it.
    QMetaObject::invokeMethod(m_host, [this] { renewContext(); }, Qt::QueuedConnection);
}

BackupActor::~BackupActor()
{
    // The thread must have ended before the members go: jobs use this object, and destroying a
    // running QThread aborts the program.
    stop();
}

void BackupActor::renewContext()
{
    // The old context is freed first, so two never exist side by side. If making the new one
    // fails, m_context stays null and later jobs report m_contextError.
    m_context.reset();
    auto context = m_container.makeContext();
    if (context)
        m_context = std::move(*context);
    else
        m_contextError = context.error();
}

void BackupActor::beginStopping()
{
    // Makes a second call harmless, as when stop() follows beginStopping().
    if (m_stopping.isCancelled())
        return;
    m_stopping.cancel();
    // After the job under way, which stops between its steps. The records a stopped copy read
    // (a whole catalogue's, a few hundred milliseconds to free) go on the worker thread.
    QMetaObject::invokeMethod(m_host, [this] {
        // Freed before quit(), because nothing more can be run on the owning thread once its event
        // loop has ended.
        m_context.reset();
        m_thread.quit();
    }, Qt::QueuedConnection);
}

void BackupActor::stop()
{
    // Blocks the caller until the job under way has stopped, so it must not be called from inside
    // a job.
    beginStopping();
    m_thread.wait();
}

Result<BackupFile, BackupError> BackupActor::write(const QString& directory, BackupReason reason, const QDateTime& now,
                                                   const QString& appVersion, const QSet<QString>& pinned)
{
    if (!m_context)
        return fail(BackupError::writeFailed(m_contextError ? m_contextError->description() : QString()));
    auto store = BackupStore::open(directory);
    if (!store)
        return fail(BackupError::writeFailed(store.error().description()));
    auto written = store->write(reason, now, appVersion, *m_context, pinned, QTimeZone::systemTimeZone(), m_stopping);
    letGoOfRecords();
    return written;
}

// Makes no new context once stopping has begun, since the call queued by beginStopping() drops the
// current one anyway.
void BackupActor::letGoOfRecords()
{
    // A copy reads the whole catalogue into the context: its records are let go here, on the
    // worker thread, rather than kept for the rest of the run and freed as the application quits.
    if (!m_stopping.isCancelled())
        renewContext();
}

Result<std::optional<BackupFile>, BackupError> BackupActor::backUpIfDue(const QString& directory, const QDateTime& now,
                                                                        const QString& appVersion)
{
    if (!m_context)
        return fail(BackupError::writeFailed(m_contextError ? m_contextError->description() : QString()));
    auto store = BackupStore::open(directory);
    if (!store)
        return fail(BackupError::writeFailed(store.error().description()));
    // An empty optional means that no copy was due, as distinct from an error. No records were
    // read through the context, so it is kept.
    if (!store->isBackupDue(now))
        return std::optional<BackupFile>();
    auto written = store->write(BackupReason::scheduled, now, appVersion, *m_context, {}, QTimeZone::systemTimeZone(), m_stopping);
    letGoOfRecords();
    if (!written)
        return fail(written.error());
    return std::optional<BackupFile>(*written);
}

Result<BackupRestoreSummary, BackupError> BackupActor::restore(const QString& file, const QString& directory)
{
    if (!m_context)
        return fail(BackupError::restoreFailed(m_contextError ? m_contextError->description() : QString()));
    // Releases the records on every return path below. Being declared first, it is destroyed last,
    // after any rollback has been made on the same context.
    struct LetGoOfRecords {
        BackupActor& actor;
        ~LetGoOfRecords() { actor.letGoOfRecords(); }
    } letGo{*this};
    auto store = BackupStore::open(directory);
    if (!store)
        return fail(BackupError::restoreFailed(store.error().description()));
    auto manifest = BackupManifest::read(file);
    if (!manifest)
        return fail(manifest.error());
    // The merged records exist only in the context until save() succeeds, which is why both
    // failures below need no more than a rollback.
    auto summary = store->restore(*manifest, *m_context);
    if (!summary) {
        m_context->rollback();
        return fail(summary.error());
    }
    BackupFaultPoints::hit("restoreSave");
    if (auto saved = m_context->save(); !saved) {
        m_context->rollback();
        return fail(BackupError::restoreFailed(saved.error().description()));
    }
    return *summary;
}

Result<bool, PersistenceError> BackupActor::hasCatalogueContent()
{
    if (!m_context)
        return fail(m_contextError.value_or(PersistenceError{}));
    const char* entities[] = {Object3D::entityName,       Library::entityName,       Tag::entityName,
                              PrinterProfile::entityName, FilamentSpool::entityName, PrintProject::entityName};
    // Stops at the first entity with records: with no objects but two libraries it returns true
    // without counting the other four.
    for (const char* entity : entities) {
        auto count = m_context->fetchCount(QString::fromLatin1(entity));
        if (!count)
            return fail(count.error());
        if (*count > 0)
            return true;
    }
    return false;
}
