/*
 * Directs backups from the GUI side: it gets the directory from the destination store, hands jobs
 * to the BackupActor's thread, and publishes the list, size, busy state and last error through
 * signals. Copies and restores pass through runJob(), which admits one at a time, saves the main
 * context first and refreshes the list afterwards. A restore first goes through protectiveCopy(),
 * which waits for a job under way to end. Results come back to this object's own thread, so its
 * state needs no lock.
 */
#include "Backup/BackupCoordinator.h"

#include "Backup/BackupActor.h"
#include "Backup/BackupBlobStore.h"
#include "Backup/BackupDestinationStore.h"
#include "Backup/BackupStore.h"
#include "Concurrency/BackgroundTask.h"
#include "Defaults/UserDefaults.h"
#include "Logging/Log.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Preferences/UITestingDetection.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

BackupCoordinator::BackupCoordinator(ModelContainer& container, BackupDestinationStore* destination,
                                     const QString& appVersion, QObject* parent)
    : QObject(parent), m_container(container), m_destination(destination), m_appVersion(appVersion),
      m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    // A store passed in stays the caller's; only the fallback made here is owned, through
    // m_ownedDestination.
    if (!m_destination) {
        m_ownedDestination = std::make_unique<BackupDestinationStore>(UserDefaults::standard());
        m_destination = m_ownedDestination.get();
    }
    m_actor = std::make_unique<BackupActor>(container);
    m_needsDestinationChoice = needsDestinationChoice();
    connect(m_destination, &BackupDestinationStore::kindChanged, this, [this] {
        // kindChanged also fires between two real destinations, so the last answer is remembered
        // and the signal is sent only when a choice becomes needed or stops being needed.
        const bool needs = needsDestinationChoice();
        if (needs != m_needsDestinationChoice) {
            m_needsDestinationChoice = needs;
            emit needsDestinationChoiceChanged();
        }
    });
    // The first listing runs off the GUI thread.
    if (const auto directory = m_destination->directory()) {
        struct Listing {
            QList<BackupFile> files;
            qint64 bytes = 0;
        };
        // The work captures only a copy of the path and fills its own Listing, so it touches no
        // member of this object; the members are set in the second function.
        BackgroundTask::runFor(this, WorkPools::general(), [path = *directory] {
            Listing listing;
            if (QFileInfo::exists(path)) {
                if (auto store = BackupStore::open(path)) {
                    listing.files = store->list();
                    listing.bytes = store->thumbnails().totalBytes();
                }
            }
            return listing;
        }, [this](const Listing& listing) {
            setBackups(listing.files);
            setThumbnailBytes(listing.bytes);
        });
    }
}

// Defined here, where BackupActor and BackupDestinationStore are complete types, as unique_ptr
// needs in order to delete them.
BackupCoordinator::~BackupCoordinator() = default;

bool BackupCoordinator::isEnabled(bool storeInMemory, const QStringList& arguments, const QProcessEnvironment& environment)
{
    // A store in memory or a UI test run gets no backups.
    return !storeInMemory && !UITestingDetection::isRunningUITests(arguments, environment);
}

bool BackupCoordinator::needsDestinationChoice() const
{
    return !m_destination->kind().has_value();
}

std::optional<QDateTime> BackupCoordinator::lastBackupDate() const
{
    if (m_backups.isEmpty())
        return std::nullopt;
    // Relies on the list being newest first, as protectiveCopy() does.
    return m_backups.first().createdAt;
}

// The longest wait is about the interval times the checks: 100 ms and 50 checks make 5 seconds.
void BackupCoordinator::setProtectiveWait(int intervalMilliseconds, int checks)
{
    m_waitInterval = intervalMilliseconds;
    m_waitChecks = checks;
}

std::optional<QString> BackupCoordinator::currentDirectory()
{
    // A chosen folder whose disk went away is caught here, before anything is written under
    // its empty mount point.
    m_destination->checkReachable();
    return m_destination->directory();
}

void BackupCoordinator::refresh()
{
    const auto directory = m_destination->directory();
    if (!directory || !QFileInfo::exists(*directory)) {
        // Makes a size computation still under way outdated, so its late result cannot replace the
        // zero set here.
        ++m_sizeGeneration;
        setBackups({});
        setThumbnailBytes(0);
        return;
    }
    auto store = BackupStore::open(*directory);
    if (!store) {
        ++m_sizeGeneration;
        setBackups({});
        setThumbnailBytes(0);
        return;
    }
    setBackups(store->list());
    computeThumbnailBytes(*directory);
}

void BackupCoordinator::computeThumbnailBytes(const QString& directory)
{
    // Each request takes a new number, and only the latest may publish. If request 4 is still
    // counting when refresh() starts request 5, the result of 4 is dropped whenever it arrives.
    const quint64 generation = ++m_sizeGeneration;
    BackgroundTask::runFor(this, WorkPools::general(), [directory] {
        auto blobs = BackupBlobStore::open(directory + QStringLiteral("/thumbnails"));
        return blobs ? blobs->totalBytes() : qint64(0);
    }, [this, generation](qint64 bytes) {
        if (m_sizeGeneration == generation)
            setThumbnailBytes(bytes);
    });
}

// Runs one job on the worker and reports through `done`, which receives none when another job is
// running, when the save fails or when the job fails. A refusal because of a running job leaves
// lastError as it was. `quiet` hides only a failed save beforehand; an error from the job itself
// is still published.
template <class T>
void BackupCoordinator::runJob(bool quiet, bool restoring, std::function<Result<T, BackupError>(BackupActor&)> job,
                               std::function<void(std::optional<T>)> done)
{
    Q_UNUSED(restoring);
    if (m_isWorking) {
        if (done)
            done(std::nullopt);
        return;
    }
    // Set before the save, so that a job requested while saving is refused.
    setWorking(true);
    ModelContext& main = m_container.mainContext();
    // The worker reads the catalogue through a context of its own, so edits not yet saved here
    // would be missing from the copy.
    if (main.hasChanges()) {
        if (auto saved = main.save(); !saved) {
            OVRANE_LOG_ERROR("backup") << "Enregistrement avant sauvegarde :" << Log::privateText(saved.error().description());
            if (!quiet)
                setLastError(BackupError::catalogueSaveFailed(saved.error().description()).description());
            setWorking(false);
            refresh();
            if (done)
                done(std::nullopt);
            return;
        }
    }
    // With `this` as the receiver, BackupActor::run() drops the result if the coordinator is gone,
    // so the captured pointer is not used after that.
    m_actor->run<Result<T, BackupError>>(this, std::move(job), [this, done](Result<T, BackupError> result) {
        std::optional<T> value;
        if (result) {
            setLastError(std::nullopt);
            value = std::move(*result);
        } else {
            OVRANE_LOG_ERROR("backup") << "Sauvegarde :" << Log::privateText(result.error().description());
            setLastError(result.error().description());
        }
        // Cleared before `done` is called, because `done` may start the next job: restore() does
        // so as soon as its protective copy is finished, and runJob() would refuse it while still
        // busy.
        setWorking(false);
        refresh();
        if (done)
            done(std::move(value));
    });
}

void BackupCoordinator::backUp(BackupReason reason, std::function<void(std::optional<BackupFile>)> done)
{
    backUpPinned(reason, {}, std::move(done));
}

void BackupCoordinator::backUpPinned(BackupReason reason, const QSet<QString>& pinned,
                                     std::function<void(std::optional<BackupFile>)> done)
{
    const auto directory = currentDirectory();
    if (!directory) {
        // The destination's own problem explains more, such as an unreachable folder; the general
        // message is used only when it has none.
        setLastError(m_destination->problem().value_or(BackupError::noDestination().description()));
        if (done)
            done(std::nullopt);
        return;
    }
    // The date is taken when the copy is requested, not when the worker reaches it.
    const QDateTime now = m_clock();
    const QString appVersion = m_appVersion;
    const QString path = *directory;
    runJob<BackupFile>(false, false,
                       [path, reason, now, appVersion, pinned](BackupActor& actor) {
                           return actor.write(path, reason, now, appVersion, pinned);
                       },
                       std::move(done));
}

void BackupCoordinator::makeProtectiveCopy(BackupReason reason, double maxAge, std::function<void(bool)> done)
{
    protectiveCopy(reason, maxAge, {}, std::move(done));
}

// Looks again by timer instead of blocking, because the running job's result arrives through this
// thread's event loop and a blocking wait would hold it back. With 2 checks and 100 ms it looks at
// 0, 100 and 200 ms, and gives up if the third look still finds a job running.
void BackupCoordinator::waitForIdle(int checksLeft, std::function<void(bool)> then)
{
    if (!m_isWorking) {
        then(true);
        return;
    }
    if (checksLeft <= 0) {
        then(false);
        return;
    }
    QPointer<BackupCoordinator> self(this);
    QTimer::singleShot(m_waitInterval, this, [self, checksLeft, then = std::move(then)]() mutable {
        if (self)
            self->waitForIdle(checksLeft - 1, std::move(then));
    });
}

// Calls `done` with true once a copy with this reason exists, new or recent enough, and with false
// when the wait or the copy fails. `done` is called without a test, so it must be set.
void BackupCoordinator::protectiveCopy(BackupReason reason, double maxAge, const QSet<QString>& pinned,
                                       std::function<void(bool)> done)
{
    waitForIdle(m_waitChecks, [this, reason, maxAge, pinned, done = std::move(done)](bool idle) {
        if (!idle) {
            setLastError(BackupError::protectiveWaitTimedOut().description());
            done(false);
            return;
        }
        // A maxAge of 0 skips the search and forces a new copy, as restore() wants.
        if (maxAge > 0) {
            // Lists the folder again, so that a copy deleted in the meantime is not counted on.
            refresh();
            const QDateTime now = m_clock();
            for (const BackupFile& file : std::as_const(m_backups)) {
                if (file.reason != reason)
                    continue;
                // With a maxAge of 600 seconds, a copy made 120 seconds ago is reused, while one
                // made 900 seconds ago leads to a new copy.
                if (maxAge > double(file.createdAt.msecsTo(now)) / 1000.0) {
                    done(true);
                    return;
                }
                // The list is newest first, so further copies with this reason can only be older.
                break;
            }
        }
        backUpPinned(reason, pinned, [done](std::optional<BackupFile> file) { done(file.has_value()); });
    });
}

// `done` says only that the check has ended, not whether a copy was made. A missing destination
// ends it without setting an error, unlike in backUpPinned().
void BackupCoordinator::runAutomaticBackupIfDue(const QDateTime& now, std::function<void()> done)
{
    auto finish = [done] {
        if (done)
            done();
    };
    const auto directory = currentDirectory();
    if (!directory) {
        finish();
        return;
    }
    const QString path = *directory;
    const QString appVersion = m_appVersion;
    // The count goes straight to the worker, outside runJob(), so a check that finds nothing to
    // copy never shows the coordinator as working.
    m_actor->run<Result<bool, PersistenceError>>(this, [](BackupActor& actor) { return actor.hasCatalogueContent(); },
                                                 [this, path, now, appVersion, finish](Result<bool, PersistenceError> content) {
        if (!content) {
            // A failing count is no empty catalogue: the missed copy is reported.
            OVRANE_LOG_ERROR("backup") << "Contenu du catalogue :" << content.error().message;
            setLastError(BackupError::writeFailed(content.error().description()).description());
            finish();
            return;
        }
        // Unsaved edits count as content even when the store is still empty, because runJob()
        // saves them before the copy is made.
        if (!*content && !m_container.mainContext().hasChanges()) {
            finish();
            return;
        }
        // The result is optional twice: the outer level is empty when the job did not succeed, the
        // inner one when no copy was due. Both simply end the check.
        runJob<std::optional<BackupFile>>(true, false,
                                          [path, now, appVersion](BackupActor& actor) {
                                              return actor.backUpIfDue(path, now, appVersion);
                                          },
                                          [finish](std::optional<std::optional<BackupFile>>) { finish(); });
    });
}

void BackupCoordinator::restore(const BackupFile& file, std::function<void(std::optional<BackupRestoreSummary>)> done)
{
    auto finish = [done](std::optional<BackupRestoreSummary> summary) {
        if (done)
            done(std::move(summary));
    };
    // Refused at once while a job runs; without this test, protectiveCopy() would wait and the
    // restore would start later, unexpectedly.
    if (m_isWorking) {
        finish(std::nullopt);
        return;
    }
    const auto directory = currentDirectory();
    if (!directory) {
        setLastError(m_destination->problem().value_or(BackupError::noDestination().description()));
        finish(std::nullopt);
        return;
    }
    const QString path = *directory;
    // Copied now because the later steps run after this call has returned, when the reference may
    // no longer be valid; refresh() also replaces the list it may point into.
    const QString filePath = file.path();
    // The chosen copy is pinned so that the protective copy's rotation cannot delete it.
    protectiveCopy(BackupReason::beforeRestore, 0, {file.id()}, [this, path, filePath, finish](bool copied) {
        // Without a protective copy the catalogue is left alone, since the state before the
        // restore could not be recovered.
        if (!copied) {
            finish(std::nullopt);
            return;
        }
        runJob<BackupRestoreSummary>(false, true,
                                     [path, filePath](BackupActor& actor) { return actor.restore(filePath, path); },
                                     [this, finish](std::optional<BackupRestoreSummary> summary) {
                                         // By now runJob() has cleared the busy state and
                                         // refreshed the list, so listeners see both up to date.
                                         // The signal is sent before the caller's own `done`.
                                         if (summary)
                                             emit backupDidRestore();
                                         finish(std::move(summary));
                                     });
    });
}

void BackupCoordinator::remove(const BackupFile& file)
{
    const auto directory = currentDirectory();
    if (!directory) {
        refresh();
        return;
    }
    // Deletes on the calling thread, not through the worker. Success also clears an earlier error,
    // and the list is read again either way.
    auto store = BackupStore::open(*directory);
    if (!store || !store->remove(file))
        setLastError(BackupError::deleteFailed().description());
    else
        setLastError(std::nullopt);
    refresh();
}

// Like the setters below, signals only a real change, and does so after storing the value, so that
// a slot reading it back gets the new one.
void BackupCoordinator::setBackups(QList<BackupFile> backups)
{
    if (m_backups == backups)
        return;
    m_backups = std::move(backups);
    emit backupsChanged();
}

void BackupCoordinator::setThumbnailBytes(qint64 bytes)
{
    if (m_thumbnailBytes == bytes)
        return;
    m_thumbnailBytes = bytes;
    emit thumbnailBytesChanged();
}

void BackupCoordinator::setWorking(bool working)
{
    if (m_isWorking == working)
        return;
    m_isWorking = working;
    emit isWorkingChanged();
}

// None clears the error. The same message twice in a row signals once; after a success in between
// it signals again.
void BackupCoordinator::setLastError(std::optional<QString> error)
{
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    emit lastErrorChanged();
}
