#pragma once

#include "Backup/BackupError.h"
#include "Backup/BackupFile.h"
#include "Backup/BackupRestoreSummary.h"
#include "Core/Result.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QProcessEnvironment>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class BackupActor;
class BackupDestinationStore;
class ModelContainer;

// The GUI-thread face of the backup engine: the list of copies, the size of the thumbnail
// folder, a busy flag and the last error message, each with a signal sent only when it really
// changes; the manual, protective and daily copies, the restore and the deletion. Jobs run one
// at a time on the BackupActor; a second job is refused while one runs, and only protective
// copies wait for it (polled on a timer, never blocking the thread).
class BackupCoordinator : public QObject {
    Q_OBJECT

public:
    // `destination` nil: the standard destination over the standard user defaults (owned).
    BackupCoordinator(ModelContainer& container, BackupDestinationStore* destination, const QString& appVersion,
                      QObject* parent = nullptr);
    ~BackupCoordinator() override;

    // False for a store in memory or a run under UI tests: then the application makes none.
    static bool isEnabled(bool storeInMemory, const QStringList& arguments, const QProcessEnvironment& environment);

    BackupDestinationStore& destination() const { return *m_destination; }
    const QList<BackupFile>& backups() const { return m_backups; }
    qint64 thumbnailBytes() const { return m_thumbnailBytes; }
    bool isWorking() const { return m_isWorking; }
    std::optional<QString> lastError() const { return m_lastError; }
    bool needsDestinationChoice() const;
    std::optional<QDateTime> lastBackupDate() const;

    // Lists the destination's copies now; the blob folder's size follows from a pool thread.
    void refresh();
    // A copy for the reason; `done` gets the file (nil when nothing was written).
    void backUp(BackupReason reason, std::function<void(std::optional<BackupFile>)> done = {});
    // The copy taken before a risky operation; `done` gets whether the operation may go ahead.
    // No copy is needed when the newest copy of that reason is younger than maxAge seconds.
    void makeProtectiveCopy(BackupReason reason, double maxAge, std::function<void(bool)> done);
    // The daily copy, when a destination exists, the catalogue has content or unsaved
    // changes, and the newest copy is a day old.
    void runAutomaticBackupIfDue(const QDateTime& now, std::function<void()> done = {});
    // Takes a protective copy (which keeps the chosen file), restores, then signals
    // backupDidRestore(); `done` gets the summary (nil when nothing was restored).
    void restore(const BackupFile& file, std::function<void(std::optional<BackupRestoreSummary>)> done = {});
    void remove(const BackupFile& file);

    // Tests shorten the protective wait (200 ms between checks, 150 checks).
    void setProtectiveWait(int intervalMilliseconds, int checks);
    // Tests fix the clock.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    // Waits for the pending size computation (tests).
    BackupActor& actor() const { return *m_actor; }

signals:
    void backupsChanged();
    void thumbnailBytesChanged();
    void isWorkingChanged();
    void lastErrorChanged();
    void needsDestinationChoiceChanged();
    // A restore was saved: windows reload their data.
    void backupDidRestore();

private:
    template <class T>
    void runJob(bool quiet, bool restoring, std::function<Result<T, BackupError>(BackupActor&)> job,
                std::function<void(std::optional<T>)> done);
    void backUpPinned(BackupReason reason, const QSet<QString>& pinned, std::function<void(std::optional<BackupFile>)> done);
    void protectiveCopy(BackupReason reason, double maxAge, const QSet<QString>& pinned, std::function<void(bool)> done);
    void waitForIdle(int checksLeft, std::function<void(bool)> then);
    std::optional<QString> currentDirectory();
    void setBackups(QList<BackupFile> backups);
    void setThumbnailBytes(qint64 bytes);
    void setWorking(bool working);
    void setLastError(std::optional<QString> error);
    void computeThumbnailBytes(const QString& directory);

    ModelContainer& m_container;
    std::unique_ptr<BackupDestinationStore> m_ownedDestination;
    BackupDestinationStore* m_destination;
    std::unique_ptr<BackupActor> m_actor;
    QString m_appVersion;
    QList<BackupFile> m_backups;
    qint64 m_thumbnailBytes = 0;
    bool m_isWorking = false;
    std::optional<QString> m_lastError;
    bool m_needsDestinationChoice = true;
    int m_waitInterval = 200;
    int m_waitChecks = 150;
    quint64 m_sizeGeneration = 0;
    std::function<QDateTime()> m_clock;
};
