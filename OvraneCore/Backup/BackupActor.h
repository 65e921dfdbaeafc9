#pragma once

#include "Backup/BackupError.h"
#include "Backup/BackupFile.h"
#include "Backup/BackupRestoreSummary.h"
#include "Concurrency/CancellationToken.h"
#include "Core/Result.h"
#include "Persistence/PersistenceError.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

class ModelContainer;
class ModelContext;

// The backup worker: one thread of its own with its own store connection (a context of the
// catalogue's container), where backups read the catalogue and restores add to it, one job at
// a time in the order they were queued, never on the GUI thread.
class BackupActor : public QObject {
    Q_OBJECT

public:
    explicit BackupActor(ModelContainer& container, QObject* parent = nullptr);
    // Stops (see stop()).
    ~BackupActor() override;

    // Cancels the copy being written (it stops between its steps and leaves nothing behind
    // unless its manifest is already on disk) and asks the thread to end once the job under
    // way has ended and the thread has let go of its context; jobs queued after it do nothing.
    // Returns at once: the application goes on ending meanwhile.
    void beginStopping();
    // Begins stopping and waits for the thread to end. Called as the application ends, while
    // what the jobs use (the process's pools) still exists.
    void stop();

    // Queues a job on the worker thread; `done` receives its value on the receiver's thread
    // (dropped when the receiver is gone).
    template <class T>
    void run(QObject* receiver, std::function<T(BackupActor&)> job, std::function<void(T)> done)
    {
        QPointer<QObject> guard(receiver);
        QMetaObject::invokeMethod(m_host, [this, guard, job = std::move(job), done = std::move(done)]() mutable {
            auto value = std::make_shared<T>(job(*this));
            if (!guard)
                return;
            QMetaObject::invokeMethod(guard.data(), [guard, value, done = std::move(done)]() {
                if (guard && done)
                    done(std::move(*value));
            }, Qt::QueuedConnection);
        }, Qt::QueuedConnection);
    }

    // The jobs; call them on the worker thread (inside run()).
    Result<BackupFile, BackupError> write(const QString& directory, BackupReason reason, const QDateTime& now,
                                          const QString& appVersion, const QSet<QString>& pinned = {});
    Result<std::optional<BackupFile>, BackupError> backUpIfDue(const QString& directory, const QDateTime& now,
                                                               const QString& appVersion);
    // Reads, decodes and merges the file, then saves in one transaction; on any error the
    // context is rolled back and the catalogue is as it was.
    Result<BackupRestoreSummary, BackupError> restore(const QString& file, const QString& directory);
    // Whether the catalogue holds anything worth a copy (objects, libraries, tags, profiles,
    // spools or projects); a failing count is an error, not an empty catalogue.
    Result<bool, PersistenceError> hasCatalogueContent();

private:
    void renewContext();
    void letGoOfRecords();

    ModelContainer& m_container;
    QThread m_thread;
    QObject* m_host = nullptr; // lives on m_thread; jobs run as its queued calls
    std::unique_ptr<ModelContext> m_context;
    std::optional<PersistenceError> m_contextError;
    CancellationSource m_stopping;
};
