#pragma once

#include "Backup/BackupFile.h"
#include "Defaults/StoredSetting.h"
#include "Sync/MirrorEvent.h"
#include "Sync/MirrorNotice.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

class CatalogMirror;
class UserDefaults;

// One event of the mirror as the monitor lists it.
struct CloudSyncEvent {
    enum class Kind { setup, import, exportChanges, inconnu };

    QUuid id;
    Kind kind = Kind::inconnu;
    QDateTime startDate;
    std::optional<QDateTime> endDate;
    bool succeeded = false;
    std::optional<QString> errorSummary;
    std::optional<QString> errorDetail;

    static QString rawValue(Kind kind);
    friend bool operator==(const CloudSyncEvent&, const CloudSyncEvent&) = default;
};

// The observed state of the catalogue mirror, fed by its set-up, import and export events and
// by whether it runs: what it is doing (and how much of a join has come in), when the last
// sync, import and export succeeded (kept across launches), the last 30 events, and the last
// import or export failure with a French explanation and a count of identical failures in a
// row. While other computers' changes land it emits changesLanded() (the windows show them);
// after each set-up or import that brought changes, didImport() with whether they may hold
// twins (the catalogue window then merges the twins two computers made). GUI thread.
//
// What the user reads of a fault is a French sentence (`lastEventError`, an event's
// `errorSummary`, the failure's `explication`, saying what happened); the error's code and
// domain stay in the diagnostic (the event's `errorDetail`, the failure's `detail`). The
// mirror's faults are given the codes whose transient set fits them: folder missing -> 3,
// segment still arriving -> 23, journal gap -> 6, unreadable segment -> 34 (all transient:
// they resolve as the sync client carries files); full disk -> 25; folder not writable, newer
// format, another catalogue, journal reset, a gap its writer never heals -> 10 (the user
// acts); a store failure -> none.
class CloudSyncMonitor : public QObject {
    Q_OBJECT

public:
    static constexpr const char* lastSuccessfulSyncDateKey = StoredSettings::cloudLastSyncDate.key;
    static constexpr const char* lastSuccessfulImportDateKey = StoredSettings::cloudLastImportDate.key;
    static constexpr const char* lastSuccessfulExportDateKey = StoredSettings::cloudLastExportDate.key;
    static constexpr int maximumEvents = 30;

    struct SyncFailure {
        QString id;
        QString eventType;
        QStringList refusedTypes;
        QString detail;
        std::optional<int> ckCode;
        bool estTransitoire = false;
        QString explication;
        friend bool operator==(const SyncFailure&, const SyncFailure&) = default;
    };

    // What one event notification says.
    struct Snapshot {
        QUuid id;
        QDateTime startDate;
        bool isRunning = false;
        std::optional<QDateTime> endDate;
        QString type;
        bool succeeded = false;
        std::optional<QString> error;
        std::optional<QString> errorDetail;
        QStringList refusedTypes;
        std::optional<int> ckCode;
        // What the user reads of the error (the summary when none), and the explanation of
        // the failure when the error says more than its code.
        std::optional<QString> errorText;
        std::optional<QString> explanation;
        // Changes of other computers saved into the catalogue so far.
        qint64 receivedObjects = 0;
        qint64 receivedRecords = 0;
        bool mayHoldDuplicates = false;
    };

    // Something the mirror did by itself, and when this session heard of it.
    struct Notice {
        MirrorNotice notice;
        QDateTime date;
    };
    static constexpr int maximumNotices = 10;

    explicit CloudSyncMonitor(UserDefaults& defaults, QObject* parent = nullptr);

    // What the mirror did by itself (noticed()); kept until dismissed.
    void handleMirrorNotice(const MirrorNotice& notice);
    // This session's notices, newest first.
    const QList<Notice>& notices() const { return m_notices; }
    void dismissNotices();
    // The way back from a notice that has one: the newest protective copy taken before a merge
    // no later than the notice (none when there is no such copy).
    static std::optional<BackupFile> wayBack(const Notice& notice, const QList<BackupFile>& backups);

    // Hears the running mirror: its events, whether it runs and what it did by itself.
    void listenTo(CatalogMirror& mirror);
    // The monitor's reading of one mirror event (start or end).
    void handleMirrorEvent(const MirrorEvent& event);
    void recordSyncSnapshot(const Snapshot& snapshot);
    // Whether the mirror runs (set up and not stopped by a fault), as it says.
    void setMirrorRunning(bool running);
    // None until the mirror has said.
    std::optional<bool> isMirrorRunning() const { return m_mirrorRunning; }
    // The kind of the event under way and the objects it has received so far.
    std::optional<CloudSyncEvent::Kind> runningKind() const { return m_runningKind; }
    qint64 receivedObjects() const { return m_receivedObjects; }
    // What happened at the last event that failed, of any type (a set-up's too), and whether
    // it passes by itself; none once an event of its type succeeds.
    std::optional<QString> lastProblem() const { return m_lastProblem; }
    bool lastProblemIsTransient() const { return m_lastProblemTransient; }

    std::optional<QDateTime> lastSyncDate() const { return m_lastSyncDate; }
    bool isSyncing() const { return m_isSyncing; }
    std::optional<QString> lastEventType() const { return m_lastEventType; }
    std::optional<bool> lastEventSucceeded() const { return m_lastEventSucceeded; }
    std::optional<QString> lastEventError() const { return m_lastEventError; }
    QStringList lastEventRefusedTypes() const { return m_lastEventRefusedTypes; }
    std::optional<SyncFailure> lastFailure() const { return m_lastFailure; }
    int echecsConsecutifs() const { return m_echecsConsecutifs; }
    const QList<CloudSyncEvent>& events() const { return m_events; }
    std::optional<QDateTime> lastSuccessfulImport() const { return m_lastSuccessfulImport; }
    std::optional<QDateTime> lastSuccessfulExport() const { return m_lastSuccessfulExport; }
    bool isExportBlocked() const;

    static const QList<int>& transientCloudKitCodes();
    static std::optional<int> codeOf(const SyncError& error);
    static QString syncFailureExplanation(std::optional<int> code, const QString& eventType);
    // What happened, for a fault of the mirror: its own explanation where its code's says
    // less (another catalogue, a newer version, our journal gone, the folder refusing).
    static QString mirrorFailureExplanation(const SyncError& error, const QString& eventType);
    static QString errorSignature(const QString& summary);
    static QStringList refusedRecordTypes(const std::optional<QString>& report);
    static QStringList logChunks(const QString& text, int limit = 800);

signals:
    void changed();
    void changesLanded();
    void didImport(bool mayHoldDuplicates);
    void noticed(const MirrorNotice& notice);

private:
    void appendSyncEvent(const CloudSyncEvent& event);
    void recordSyncFailure(const Snapshot& snapshot);
    std::optional<QDateTime> storedDate(const char* key) const;

    UserDefaults& m_defaults;
    std::optional<QDateTime> m_lastSyncDate;
    bool m_isSyncing = false;
    std::optional<QString> m_lastEventType;
    std::optional<bool> m_lastEventSucceeded;
    std::optional<QString> m_lastEventError;
    QStringList m_lastEventRefusedTypes;
    std::optional<SyncFailure> m_lastFailure;
    int m_echecsConsecutifs = 0;
    QList<CloudSyncEvent> m_events;
    std::optional<QDateTime> m_lastSuccessfulImport;
    std::optional<QDateTime> m_lastSuccessfulExport;
    std::optional<bool> m_mirrorRunning;
    std::optional<CloudSyncEvent::Kind> m_runningKind;
    QUuid m_runningEvent;
    qint64 m_receivedObjects = 0;
    qint64 m_receivedRecords = 0;
    std::optional<QString> m_lastProblem;
    QString m_lastProblemType;
    bool m_lastProblemTransient = false;
    QList<Notice> m_notices;
};
