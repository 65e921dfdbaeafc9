#pragma once

#include "Core/Result.h"
#include "Persistence/Database.h"
#include "Sync/SyncSegment.h"
#include "Sync/SyncError.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// What the mirror knows of its own computer, kept in a small SQLite file beside the store and
// never in the catalogue's schema: this computer's identity in the folder, the map from the
// store's row keys to stable sync identifiers ("Entity/identifier"), the version of every field
// and set element (a hybrid logical clock with the computer as tie-break), the tombstones, the
// last segment applied of every other computer and the clock itself.
//
// The identity belongs to one store on one computer: a state file whose store was replaced
// starts over, and one found on another computer or at another path (a data folder copied
// over) takes a new identity, keeping what it has applied, so two computers never write the
// same journal. Used on one thread.
class SyncState {
public:
    using Version = SyncEntry::Version;

    struct Member {
        bool present = false;
        Version version;
    };

    // `storeIdentifier` names the store the state belongs to; `machine` the computer.
    static Result<SyncState, SyncError> open(const QString& path, const QString& storeIdentifier, const QString& machine);
    // The computer's identifier (/etc/machine-id), or a fixed text when it has none.
    static QString currentMachine();

    const QString& device() const { return m_device; }
    // The identity this state had before a copy was detected (empty when none).
    const QString& previousDevice() const { return m_previousDevice; }
    // The state started over at this opening: a new file, or one whose store was replaced
    // (what was kept for the other store names rows that are not this store's).
    bool startedOver() const { return m_startedOver; }

    Result<void, SyncError> begin();
    Result<void, SyncError> commit();
    void rollback();
    // Writes the field versions changed in the transaction now (commit() writes what is left).
    Result<void, SyncError> writeVersions();
    // Forgets the field versions read so far (outside a transaction's changes): a long piece of
    // work touching every object keeps memory to what it touches between two calls.
    void releaseCache();

    // The hybrid logical clock: a new time for a local change, and the merge of a time read
    // from another computer (so later local changes are later than everything seen).
    qint64 tick();
    void observe(qint64 remote);
    Result<void, SyncError> saveClock();

    QString meta(const QString& name) const;
    Result<void, SyncError> setMeta(const QString& name, const QString& value);

    std::optional<QString> objectFor(int entity, qint64 rowKey);
    std::optional<qint64> rowKeyFor(const QString& object);
    Result<void, SyncError> bind(int entity, qint64 rowKey, const QString& object);
    Result<void, SyncError> unbind(const QString& object);

    struct BoundObject {
        int entity = -1;
        qint64 rowKey = 0;
        QString object;
    };
    QList<BoundObject> boundObjects();
    // The bound objects with no version of any field or set element (records of this computer's
    // that were never sent nor brought by the folder), in the order of boundObjects(): read at
    // once, not object by object over a whole catalogue.
    QList<BoundObject> unversionedObjects();
    // The newest version of any field or set element of the object (none when it has none),
    // the fields and sets `ignoring` left out.
    std::optional<Version> newestVersion(const QString& object, const QSet<QString>& ignoring = {});

    // Every object the state knows anything of: bound, versioned, tombstoned, holding a set or
    // named as an element of one (read at once, for a join sorting a snapshot's objects).
    QSet<QString> knownObjects();

    std::optional<Version> fieldVersion(const QString& object, const QString& field);
    Result<void, SyncError> setFieldVersion(const QString& object, const QString& field, const Version& version);
    // Every field version of an object (a re-export of an object an edit kept alive).
    QHash<QString, Version> fieldVersions(const QString& object);
    // The field versions of an object the state has never seen (a first join): `fields` have
    // `common` unless `own` gives them another. Kept without looking for earlier ones.
    void setNewObjectVersions(const QString& object, const Version& common, const QStringList& fields,
                              const QHash<QString, Version>& own);

    std::optional<Member> member(const QString& object, const QString& field, const QString& element);
    Result<void, SyncError> setMember(const QString& object, const QString& field, const QString& element, const Member& member);
    QStringList presentMembers(const QString& object, const QString& field);
    // The sets (object, field) that hold the element as present.
    QList<std::pair<QString, QString>> setsHolding(const QString& element);

    std::optional<Version> tombstone(const QString& object);
    Result<void, SyncError> setTombstone(const QString& object, const Version& version);

    qint64 cursor(const QString& device);
    Result<void, SyncError> setCursor(const QString& device, qint64 sequence);
    QHash<QString, qint64> cursors();

    // Thumbnails whose entry arrived before their bytes: applied when the bytes come.
    struct PendingThumbnail {
        QString object;
        QString field;
        QString digest;
    };
    Result<void, SyncError> addPending(const PendingThumbnail& pending);
    Result<void, SyncError> removePending(const PendingThumbnail& pending);
    QList<PendingThumbnail> pending();

    static bool newer(const Version& a, const Version& b)
    {
        return a.clock != b.clock ? a.clock > b.clock : a.device > b.device;
    }

private:
    explicit SyncState(Database database) : m_database(std::move(database)) {}
    Result<void, SyncError> run(Statement& statement);
    template <class... Args>
    std::optional<Statement> query(const char* sql, const Args&... args) const;
    template <class... Args>
    Result<void, SyncError> change(const char* sql, const Args&... args);
    template <class T, class Read>
    std::optional<T> first(std::optional<Statement> statement, Read&& read) const;
    SyncError error(const PersistenceError& failure) const;
    Result<void, SyncError> resetAll();

    // The field versions of an object, read once and written back at commit().
    QHash<QString, Version>& versionsOf(const QString& object);

    Database m_database;
    QHash<QString, QHash<QString, Version>> m_versions;
    QSet<QString> m_dirtyVersions;
    QHash<QString, QByteArray> m_newVersions; // encoded, written at commit()
    QString m_device;
    QString m_previousDevice;
    bool m_startedOver = false;
    qint64 m_clock = 0;
};
