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
    m_host = new QObject;
    m_host->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_host, &QObject::deleteLater);
    m_thread.start();
    // The context is made on the worker thread, which owns it.
    QMetaObject::invokeMethod(m_host, [this] {
        auto context = m_container.makeContext();
        if (context)
            m_context = std::move(*context);
        else
            m_contextError = context.error();
    }, Qt::QueuedConnection);
}

BackupActor::~BackupActor()
{
    stop();
}

void BackupActor::stop()
{
    if (!m_thread.isRunning())
        return;
    m_stopping.cancel();
    QMetaObject::invokeMethod(m_host, [this] { m_context.reset(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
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
    return store->write(reason, now, appVersion, *m_context, pinned, QTimeZone::systemTimeZone(), m_stopping);
}

Result<std::optional<BackupFile>, BackupError> BackupActor::backUpIfDue(const QString& directory, const QDateTime& now,
                                                                        const QString& appVersion)
{
    if (!m_context)
        return fail(BackupError::writeFailed(m_contextError ? m_contextError->description() : QString()));
    auto store = BackupStore::open(directory);
    if (!store)
        return fail(BackupError::writeFailed(store.error().description()));
    if (!store->isBackupDue(now))
        return std::optional<BackupFile>();
    auto written = store->write(BackupReason::scheduled, now, appVersion, *m_context, {}, QTimeZone::systemTimeZone(), m_stopping);
    if (!written)
        return fail(written.error());
    return std::optional<BackupFile>(*written);
}

Result<BackupRestoreSummary, BackupError> BackupActor::restore(const QString& file, const QString& directory)
{
    if (!m_context)
        return fail(BackupError::restoreFailed(m_contextError ? m_contextError->description() : QString()));
    auto store = BackupStore::open(directory);
    if (!store)
        return fail(BackupError::restoreFailed(store.error().description()));
    auto manifest = BackupManifest::read(file);
    if (!manifest)
        return fail(manifest.error());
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
    for (const char* entity : entities) {
        auto count = m_context->fetchCount(QString::fromLatin1(entity));
        if (!count)
            return fail(count.error());
        if (*count > 0)
            return true;
    }
    return false;
}
