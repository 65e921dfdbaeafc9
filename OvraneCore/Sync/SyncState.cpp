/*
 * Keeps one computer's synchronisation state in an SQLite file: which row an object identifier
 * stands for, the version of its fields and set elements, tombstones, a sequence number per
 * computer and the pending entries. open() prepares the file and settles the identity of this
 * computer; changes are then made between begin() and commit(). Most changes go straight to their
 * table, but field versions gather in memory and reach theirs in commit(), so code that queries
 * the versions table must look at the maps as well. Reads report a failed query as nothing found,
 * while writes return a SyncError. The setters store what they are given without comparing
 * versions, so the caller decides which change wins.
 */
#include "Sync/SyncState.h"

#include "Sync/SyncNames.h"

#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <functional>

namespace {

// Raising this makes open() empty the tables of an older file and take a new device identifier.
// The tables themselves are kept, so a changed column is not brought in by the number alone.
constexpr int stateVersion = 2;
// SQLite's primary result code for a full disk or database, SQLITE_FULL.
constexpr int sqliteFull = 13;

// Run on every open, hence the IF NOT EXISTS. In `objects` both the row (entity, rowKey) and the
// identifier are unique, so the mapping is one to one in either direction; bind() relies on this.
const char* const schemaStatements[] = {
    "CREATE TABLE IF NOT EXISTS meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS objects (entity INTEGER NOT NULL, rowKey INTEGER NOT NULL, object TEXT NOT NULL UNIQUE,"
    " PRIMARY KEY (entity, rowKey)) WITHOUT ROWID",
    // One row per object: its fields' versions together (an object is read and written whole).
    "CREATE TABLE IF NOT EXISTS versions (object TEXT PRIMARY KEY, data BLOB NOT NULL) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS members (object TEXT NOT NULL, field TEXT NOT NULL, element TEXT NOT NULL,"
    " present INTEGER NOT NULL, clock INTEGER NOT NULL, device TEXT NOT NULL, PRIMARY KEY (object, field, element)) WITHOUT ROWID",
    // The sets holding an object, looked for as each new object arrives: read by its element,
    // not by scanning every set.
    "CREATE INDEX IF NOT EXISTS membersByElement ON members (element) WHERE present = 1",
    "CREATE TABLE IF NOT EXISTS tombstones (object TEXT PRIMARY KEY, clock INTEGER NOT NULL, device TEXT NOT NULL) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS cursors (device TEXT PRIMARY KEY, sequence INTEGER NOT NULL) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS pending (object TEXT NOT NULL, field TEXT NOT NULL, digest TEXT NOT NULL,"
    " PRIMARY KEY (object, field, digest)) WITHOUT ROWID",
};

// A table added to the schema needs its line here too, or its rows would outlive a change of
// store. Emptying `meta` also forgets the device identifier, which is what makes open() choose a
// new one after a reset.
const char* const resetStatements[] = {
    "DELETE FROM meta", "DELETE FROM objects", "DELETE FROM versions", "DELETE FROM members",
    "DELETE FROM tombstones", "DELETE FROM cursors", "DELETE FROM pending",
};


} // namespace

// The result becomes part of the "place" that open() compares, so it has to stay the same from one
// start to the next. A missing, unreadable or blank file gives "unknown", and then the path of the
// state file alone tells two places apart.
QString SyncState::currentMachine()
{
    QFile file(QStringLiteral("/etc/machine-id"));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray id = file.read(64).trimmed();
        if (!id.isEmpty())
            return QString::fromLatin1(id);
    }
    return QStringLiteral("unknown");
}

// SQLite may report an extended code, whose low byte is the primary one; the mask removes the
// rest. A code of 269 (0x10D), for example, comes down to 13 and counts as a full disk.
SyncError SyncState::error(const PersistenceError& failure) const
{
    return SyncError{(failure.sqliteCode & 0xff) == sqliteFull ? SyncError::Kind::diskFull : SyncError::Kind::store, {},
                     failure.message};
}

Result<void, SyncError> SyncState::run(Statement& statement)
{
    if (auto done = statement.run(); !done)
        return fail(error(done.error()));
    return {};
}

// Opens no transaction of its own: open() calls it inside one, so that a failure after some of the
// tables were emptied can be rolled back.
Result<void, SyncError> SyncState::resetAll()
{
    for (const char* sql : resetStatements)
        if (auto done = m_database.execute(QString::fromLatin1(sql)); !done)
            return fail(error(done.error()));
    return {};
}

// The steps depend on their order: tables must exist before `meta` is read, the store is checked
// before the device, and a reset leaves the device empty so that the next check assigns a new one.
// A brand new file has no version, which reads as 0 and not 2, so it passes through the reset as
// well and sets m_startedOver.
Result<SyncState, SyncError> SyncState::open(const QString& path, const QString& storeIdentifier, const QString& machine)
{
    auto database = Database::open(path, Database::Options{});
    if (!database)
        return fail(SyncError{SyncError::Kind::store, {}, database.error().message});
    SyncState state(std::move(*database));
    // The state of a large catalogue is tens of megabytes, its keys random: with SQLite's
    // small default cache a first join rereads its pages from the file for every row.
    (void)state.m_database.execute(QStringLiteral("PRAGMA cache_size=-65536"));
    for (const char* sql : schemaStatements)
        if (auto done = state.m_database.execute(QString::fromLatin1(sql)); !done)
            return fail(state.error(done.error()));
    // From here to commit() the reset, the cursor of the former device and the new identity are
    // one transaction; an interrupted start leaves the file as it was.
    if (auto begun = state.begin(); !begun)
        return fail(begun.error());
    // Another store behind the same state file (a new store after quarantine): the map of its
    // row keys means nothing any more.
    if (state.meta(QStringLiteral("store")) != storeIdentifier || state.meta(QStringLiteral("version")).toInt() != stateVersion) {
        if (auto reset = state.resetAll(); !reset) {
            state.rollback();
            return fail(reset.error());
        }
        state.m_startedOver = true;
    }
    // The path belongs to the place, so moving the state file to another folder on the same
    // computer also leads to a new device identifier.
    const QString place = machine + QLatin1Char('|') + QFileInfo(path).absoluteFilePath();
    QString device = state.meta(QStringLiteral("device"));
    if (device.isEmpty() || state.meta(QStringLiteral("place")) != place) {
        if (!device.isEmpty()) {
            // A copy of another computer's data folder: what that computer had applied stays
            // applied, and its own journal, up to where the copy was taken, is already here.
            state.m_previousDevice = device;
            // Must come before the loop below, which sets "sequence" back to 0. If the former
            // device had reached sequence 41, its cursor becomes 41 here, and it is from now on
            // treated like another computer.
            if (auto set = state.setCursor(device, state.meta(QStringLiteral("sequence")).toLongLong()); !set) {
                state.rollback();
                return fail(set.error());
            }
        }
        // A copied state must not go on writing under the identifier of the computer it came from,
        // or two writers would number their sequences under one name.
        device = SyncNames::newDeviceIdentifier();
        // "clock" is not among these values: after a copy the saved clock carries on, so new times
        // still follow those already recorded. After a reset it is missing and reads as 0, and the
        // first tick() takes the current time.
        for (const auto& [name, value] : {std::pair{QStringLiteral("device"), device}, std::pair{QStringLiteral("place"), place},
                                          std::pair{QStringLiteral("store"), storeIdentifier},
                                          std::pair{QStringLiteral("version"), QString::number(stateVersion)},
                                          std::pair{QStringLiteral("sequence"), QStringLiteral("0")}}) {
            if (auto set = state.setMeta(name, value); !set) {
                state.rollback();
                return fail(set.error());
            }
        }
    }
    state.m_device = device;
    state.m_clock = state.meta(QStringLiteral("clock")).toLongLong();
    if (auto committed = state.commit(); !committed)
        return fail(committed.error());
    return state;
}

Result<void, SyncError> SyncState::begin()
{
    if (auto done = m_database.begin(); !done)
        return fail(error(done.error()));
    return {};
}

// Field versions set since begin() exist only in memory until writeVersions() puts them in the
// table, so that has to happen before the database commits. If it fails, the whole transaction is
// given up, together with the maps.
Result<void, SyncError> SyncState::commit()
{
    if (auto written = writeVersions(); !written) {
        rollback();
        return written;
    }
    if (auto done = m_database.commit(); !done) {
        m_database.rollback();
        return fail(error(done.error()));
    }
    return {};
}

// m_dirtyVersions holds identifiers only; the values to write are in m_versions. Clearing that map
// while something is still unwritten would make writeVersions() store empty versions, so the call
// then does nothing.
void SyncState::releaseCache()
{
    if (m_dirtyVersions.isEmpty() && m_newVersions.isEmpty())
        m_versions.clear();
}

// The maps may hold versions set in the transaction being undone, so they are dropped with it and
// read again from the table when needed. m_clock is not turned back, so times already given out
// are not given out again.
void SyncState::rollback()
{
    m_database.rollback();
    m_versions.clear();
    m_dirtyVersions.clear();
    m_newVersions.clear();
}

// Milliseconds sit above the low 16 bits, which leave room for counting within one millisecond. At
// millisecond 1000 the first tick gives 1000 << 16 = 65536000 and a second one in the same
// millisecond 65536001. When the system clock is set back, m_clock + 1 is the larger value, so
// times keep rising.
qint64 SyncState::tick()
{
    const qint64 physical = QDateTime::currentMSecsSinceEpoch() << 16;
    m_clock = std::max(physical, m_clock + 1);
    return m_clock;
}

// Taking in a time from another computer makes the next tick() greater than it, even when this
// computer's clock is behind: a local change made after seeing a remote one is also dated after
// it.
void SyncState::observe(qint64 remote) { m_clock = std::max(m_clock, remote); }

// tick() and observe() change memory only. Saving in the same transaction as the changes they
// dated lets open() resume from a clock no older than those changes.
Result<void, SyncError> SyncState::saveClock() { return setMeta(QStringLiteral("clock"), QString::number(m_clock)); }

namespace {

// Ends the recursion of the template below once no values are left.
void bindAll(Statement&, int) {}

// Binds the values to consecutive placeholders from `index` on. Whatever is not a QString is
// converted to a 64-bit integer; there is no branch for blobs, which is why writeVersions() binds
// its data by hand.
template <class First, class... Rest>
void bindAll(Statement& statement, int index, const First& first, const Rest&... rest)
{
    if constexpr (std::is_same_v<First, QString>)
        statement.bindText(index, first);
    else
        statement.bindInt64(index, qint64(first));
    bindAll(statement, index + 1, rest...);
}

} // namespace

// Values are bound from ?1 on in the order given, so the argument order must follow the numbers in
// the SQL. The cast is needed because preparing a statement is not const on the database, while
// meta() and other reads are.
template <class... Args>
std::optional<Statement> SyncState::query(const char* sql, const Args&... args) const
{
    auto statement = const_cast<Database&>(m_database).prepare(QString::fromLatin1(sql));
    if (!statement)
        return std::nullopt;
    bindAll(*statement, 1, args...);
    return std::move(*statement);
}

// The writing counterpart of query(): the same binding, but a failure to prepare or run comes back
// as an error instead of an empty result.
template <class... Args>
Result<void, SyncError> SyncState::change(const char* sql, const Args&... args)
{
    auto statement = m_database.prepare(QString::fromLatin1(sql));
    if (!statement)
        return fail(error(statement.error()));
    bindAll(*statement, 1, args...);
    return run(*statement);
}

// The first row of a query, read by `read`; none when there is no row.
template <class T, class Read>
std::optional<T> SyncState::first(std::optional<Statement> statement, Read&& read) const
{
    if (!statement)
        return std::nullopt;
    // The outer test is for a failed step, the inner one for a query without rows; both give none,
    // so callers cannot tell them apart.
    auto row = statement->step();
    if (!row || !*row)
        return std::nullopt;
    return read(*statement);
}

// A missing name gives an empty string, which toInt() and toLongLong() turn into 0; open() counts
// on this for a new file.
QString SyncState::meta(const QString& name) const
{
    return first<QString>(query("SELECT value FROM meta WHERE name = ?1", name), [](Statement& s) { return s.text(0); })
        .value_or(QString());
}

Result<void, SyncError> SyncState::setMeta(const QString& name, const QString& value)
{
    return change("INSERT OR REPLACE INTO meta (name, value) VALUES (?1, ?2)", name, value);
}

std::optional<QString> SyncState::objectFor(int entity, qint64 rowKey)
{
    return first<QString>(query("SELECT object FROM objects WHERE entity = ?1 AND rowKey = ?2", entity, rowKey),
                          [](Statement& s) { return s.text(0); });
}

std::optional<qint64> SyncState::rowKeyFor(const QString& object)
{
    return first<qint64>(query("SELECT rowKey FROM objects WHERE object = ?1", object), [](Statement& s) { return s.int64(0); });
}

// REPLACE removes whichever rows collide with either unique key. With (1, 7, A) stored, binding
// (1, 9, A) moves A to row 9, while binding (1, 7, B) leaves A without a row.
Result<void, SyncError> SyncState::bind(int entity, qint64 rowKey, const QString& object)
{
    return change("INSERT OR REPLACE INTO objects (entity, rowKey, object) VALUES (?1, ?2, ?3)", entity, rowKey, object);
}

// Drops the mapping alone; the object's versions, set elements and tombstone stay and can still be
// compared with later changes.
Result<void, SyncError> SyncState::unbind(const QString& object)
{
    return change("DELETE FROM objects WHERE object = ?1", object);
}

namespace {

// An object's field versions as one blob: the version most fields share, then each field with
// its own version or none.
void decodeVersions(const QByteArray& data, QHash<QString, SyncState::Version>& versions)
{
    // The order of reads must mirror encodeVersions(): common clock, common device, number of
    // fields, then per field its name, a flag and, when the flag is set, a clock and device. The
    // status test stops the loop if the data ends before the count is reached.
    QDataStream stream(data);
    SyncState::Version common;
    qint32 count = 0;
    stream >> common.clock >> common.device >> count;
    for (qint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        QString field;
        bool own = false;
        stream >> field >> own;
        SyncState::Version version = common;
        if (own)
            stream >> version.clock >> version.device;
        versions.insert(field, version);
    }
}

// Written as QDataStream writes them (big-endian numbers, a text as its byte count and UTF-16
// units, a flag as one byte), without a stream: a first join writes one per object.
void appendNumber(QByteArray& data, qint64 value)
{
    char bytes[sizeof value];
    qToBigEndian(value, bytes);
    data.append(bytes, sizeof bytes);
}

// The length counts bytes, two per UTF-16 unit: "ab" becomes 00 00 00 04 00 61 00 62. A null text
// has the length 0xffffffff and no units, which keeps it distinct from an empty one with length 0.
void appendText(QByteArray& data, const QString& text)
{
    char length[4];
    qToBigEndian(text.isNull() ? quint32(0xffffffff) : quint32(text.size() * 2), length);
    data.append(length, 4);
    const qsizetype at = data.size();
    data.resize(at + text.size() * 2);
    qToBigEndian<char16_t>(text.constData(), text.size(), data.data() + at);
}

// `ownOf` may return null for a field that has the common version. The count has to be a 32-bit
// number, as decodeVersions() reads a qint32.
QByteArray encodeVersions(const SyncState::Version& common, const QStringList& fields,
                          const std::function<const SyncState::Version*(const QString&)>& ownOf)
{
    QByteArray data;
    data.reserve(32 + fields.size() * 40);
    appendNumber(data, common.clock);
    appendText(data, common.device);
    char count[4];
    qToBigEndian(qint32(fields.size()), count);
    data.append(count, 4);
    for (const QString& field : fields) {
        const SyncState::Version* own = ownOf(field);
        // An own version equal to the common one is not repeated, which saves its clock and device
        // and leaves just the flag byte.
        const bool differs = own && !(*own == common);
        appendText(data, field);
        data.append(char(differs ? 1 : 0));
        if (differs) {
            appendNumber(data, own->clock);
            appendText(data, own->device);
        }
    }
    return data;
}

} // namespace

// Returns a reference into m_versions. Another call may insert an object or clear the map, so the
// reference must be used before versionsOf() is called again.
QHash<QString, SyncState::Version>& SyncState::versionsOf(const QString& object)
{
    // Bounds the memory used, but only while nothing is dirty, since dirty objects have their
    // values nowhere else. During a transaction with changed fields the map can therefore grow
    // beyond 100000 objects.
    if (m_versions.size() > 100000 && m_dirtyVersions.isEmpty())
        m_versions.clear();
    auto found = m_versions.find(object);
    if (found != m_versions.end())
        return *found;
    // An object without versions gets an empty entry too, which spares a second query. For this
    // reason knownObjects() and unversionedObjects() test for an empty entry and not merely for a
    // present one.
    QHash<QString, Version>& versions = m_versions[object];
    // Versions of a new object are not in the table before commit(), so they are looked for here
    // first.
    if (const auto fresh = m_newVersions.constFind(object); fresh != m_newVersions.cend()) {
        decodeVersions(*fresh, versions);
        return versions;
    }
    const std::optional<QByteArray> data =
        first<QByteArray>(query("SELECT data FROM versions WHERE object = ?1", object), [](Statement& s) { return s.blob(0); });
    if (data)
        decodeVersions(*data, versions);
    return versions;
}

// Called by commit() inside the open transaction. A failure halfway may leave rows written and
// m_newVersions emptied; commit() then rolls back both the database and the maps.
Result<void, SyncError> SyncState::writeVersions()
{
    auto write = [&](const QString& object, const QByteArray& data) -> Result<void, SyncError> {
        auto statement = m_database.prepare(QStringLiteral("INSERT OR REPLACE INTO versions (object, data) VALUES (?1, ?2)"));
        if (!statement)
            return fail(error(statement.error()));
        statement->bindText(1, object);
        statement->bindBlob(2, data);
        return run(*statement);
    };
    // In key order: the table's pages are then written one after the other. Objects first
    // seen in this transaction go first; a later change of theirs replaces them.
    QStringList fresh = m_newVersions.keys();
    std::sort(fresh.begin(), fresh.end());
    for (const QString& object : std::as_const(fresh))
        if (auto done = write(object, m_newVersions.value(object)); !done)
            return done;
    m_newVersions.clear();
    QStringList dirty(m_dirtyVersions.cbegin(), m_dirtyVersions.cend());
    std::sort(dirty.begin(), dirty.end());
    for (const QString& object : std::as_const(dirty)) {
        const QHash<QString, Version>& versions = m_versions[object];
        // Finds the clock shared by most fields, so that it is written once. With clocks 5, 5 and
        // 9, the count for 5 reaches 2, a version with clock 5 becomes the common one, and only
        // the field with 9 carries its own. Counting by clock alone is enough for the choice: a
        // field with the same clock but another device differs from the common version in
        // encodeVersions() and is still stored with its own.
        QHash<qint64, int> shares;
        Version common;
        int best = 0;
        for (const Version& version : versions) {
            const int share = ++shares[version.clock];
            if (share > best) {
                best = share;
                common = version;
            }
        }
        const QByteArray data = encodeVersions(common, versions.keys(), [&](const QString& field) { return &*versions.constFind(field); });
        if (auto done = write(object, data); !done)
            return done;
    }
    m_dirtyVersions.clear();
    return {};
}

std::optional<SyncState::Version> SyncState::fieldVersion(const QString& object, const QString& field)
{
    const QHash<QString, Version>& versions = versionsOf(object);
    const auto found = versions.find(field);
    if (found == versions.end())
        return std::nullopt;
    return *found;
}

// Changes memory and marks the object; the row is written by the next commit(). Nothing can fail
// here, and the result type matches the other setters.
Result<void, SyncError> SyncState::setFieldVersion(const QString& object, const QString& field, const Version& version)
{
    versionsOf(object).insert(field, version);
    m_dirtyVersions.insert(object);
    return {};
}

QHash<QString, SyncState::Version> SyncState::fieldVersions(const QString& object) { return versionsOf(object); }

// Encodes at once and keeps only the blob, without building a hash for each object of a large
// import. Fields found in `own` keep that version, the others get `common`.
void SyncState::setNewObjectVersions(const QString& object, const Version& common, const QStringList& fields,
                                     const QHash<QString, Version>& own)
{
    m_newVersions.insert(object, encodeVersions(common, fields, [&](const QString& field) {
                             const auto found = own.constFind(field);
                             return found == own.cend() ? nullptr : &*found;
                         }));
}

// Counts an object as known if it occurs anywhere: bound, versioned, as the owner or element of a
// set, or deleted. Removed set elements count as well, and elements that are plain texts also end
// up in the result.
QSet<QString> SyncState::knownObjects()
{
    QSet<QString> known;
    for (const char* sql : {"SELECT object FROM objects", "SELECT object FROM versions", "SELECT object FROM members",
                            "SELECT element FROM members", "SELECT object FROM tombstones"})
        if (std::optional<Statement> statement = query(sql))
            (void)statement->forEachRow([&] { known.insert(statement->text(0)); });
    // Adds what this transaction has not written yet, leaving out the empty entries that a mere
    // lookup creates.
    for (auto it = m_versions.cbegin(); it != m_versions.cend(); ++it)
        if (!it->isEmpty())
            known.insert(it.key());
    for (auto it = m_newVersions.cbegin(); it != m_newVersions.cend(); ++it)
        known.insert(it.key());
    return known;
}

// None means the element was never recorded for this set; an element that was removed gives a
// value with `present` false and the version of its removal.
std::optional<SyncState::Member> SyncState::member(const QString& object, const QString& field, const QString& element)
{
    return first<Member>(query("SELECT present, clock, device FROM members WHERE object = ?1 AND field = ?2 AND element = ?3",
                               object, field, element),
                         [](Statement& s) { return Member{s.int64(0) != 0, Version{s.int64(1), s.text(2)}}; });
}

// A removal is stored as a row with present = 0 and not deleted, so its version remains available
// for comparison with a later addition.
Result<void, SyncError> SyncState::setMember(const QString& object, const QString& field, const QString& element, const Member& member)
{
    return change("INSERT OR REPLACE INTO members (object, field, element, present, clock, device) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                  object, field, element, member.present ? 1 : 0, member.version.clock, member.version.device);
}

// The element breaks ties between equal clocks, so the same rows give the same order on every
// computer.
QStringList SyncState::presentMembers(const QString& object, const QString& field)
{
    QStringList elements;
    if (auto statement = query("SELECT element FROM members WHERE object = ?1 AND field = ?2 AND present = 1 ORDER BY clock, element",
                               object, field))
        (void)statement->forEachRow([&] { elements.append(statement->text(0)); });
    return elements;
}

std::optional<SyncState::Version> SyncState::tombstone(const QString& object)
{
    return first<Version>(query("SELECT clock, device FROM tombstones WHERE object = ?1", object),
                          [](Statement& s) { return Version{s.int64(0), s.text(1)}; });
}

Result<void, SyncError> SyncState::setTombstone(const QString& object, const Version& version)
{
    return change("INSERT OR REPLACE INTO tombstones (object, clock, device) VALUES (?1, ?2, ?3)", object, version.clock, version.device);
}

// A computer not seen before reads as 0, the same value with which open() starts a new device's
// sequence.
qint64 SyncState::cursor(const QString& device)
{
    return first<qint64>(query("SELECT sequence FROM cursors WHERE device = ?1", device), [](Statement& s) { return s.int64(0); })
        .value_or(0);
}

Result<void, SyncError> SyncState::setCursor(const QString& device, qint64 sequence)
{
    return change("INSERT OR REPLACE INTO cursors (device, sequence) VALUES (?1, ?2)", device, sequence);
}

QHash<QString, qint64> SyncState::cursors()
{
    QHash<QString, qint64> table;
    if (auto statement = query("SELECT device, sequence FROM cursors"))
        (void)statement->forEachRow([&] { table.insert(statement->text(0), statement->int64(1)); });
    return table;
}

Result<void, SyncError> SyncState::addPending(const PendingThumbnail& pending)
{
    return change("INSERT OR REPLACE INTO pending (object, field, digest) VALUES (?1, ?2, ?3)", pending.object, pending.field,
                  pending.digest);
}

// The digest is not part of the condition: if two digests are recorded for the same object and
// field, removing either entry clears both.
Result<void, SyncError> SyncState::removePending(const PendingThumbnail& pending)
{
    return change("DELETE FROM pending WHERE object = ?1 AND field = ?2", pending.object, pending.field);
}

QList<SyncState::PendingThumbnail> SyncState::pending()
{
    QList<PendingThumbnail> list;
    if (auto statement = query("SELECT object, field, digest FROM pending"))
        (void)statement->forEachRow([&] { list.append({statement->text(0), statement->text(1), statement->text(2)}); });
    return list;
}

QList<SyncState::BoundObject> SyncState::boundObjects()
{
    QList<BoundObject> list;
    if (auto statement = query("SELECT entity, rowKey, object FROM objects ORDER BY entity, rowKey"))
        (void)statement->forEachRow([&] { list.append({int(statement->int64(0)), statement->int64(1), statement->text(2)}); });
    return list;
}

// Lists bound objects that have neither field versions nor set elements, whether written or still
// in memory. The SQL can judge the tables only, so each row is checked against the maps
// afterwards.
QList<SyncState::BoundObject> SyncState::unversionedObjects()
{
    QList<BoundObject> list;
    auto statement = query("SELECT entity, rowKey, object FROM objects o"
                           " WHERE NOT EXISTS (SELECT 1 FROM versions v WHERE v.object = o.object)"
                           " AND NOT EXISTS (SELECT 1 FROM members m WHERE m.object = o.object) ORDER BY entity, rowKey");
    if (!statement)
        return list;
    (void)statement->forEachRow([&] {
        const QString object = statement->text(2);
        // Versions of this transaction not written yet.
        const auto cached = m_versions.constFind(object);
        // Leaves out this one row; the reading goes on with the next.
        if (m_newVersions.contains(object) || (cached != m_versions.cend() && !cached->isEmpty()))
            return;
        list.append({int(statement->int64(0)), statement->int64(1), object});
    });
    return list;
}

// Takes the newest among the object's field versions and its set elements, removed ones included,
// since taking an element out is a change too. A name in `ignoring` excludes a field or a whole
// set. The tombstone is not considered, and none is returned when nothing remains.
std::optional<SyncState::Version> SyncState::newestVersion(const QString& object, const QSet<QString>& ignoring)
{
    std::optional<Version> newest;
    const QHash<QString, Version>& versions = versionsOf(object);
    for (auto it = versions.cbegin(); it != versions.cend(); ++it)
        if (!ignoring.contains(it.key()) && (!newest || newer(*it, *newest)))
            newest = *it;
    if (auto statement = query("SELECT clock, device, field FROM members WHERE object = ?1", object))
        (void)statement->forEachRow([&] {
            const Version version{statement->int64(0), statement->text(1)};
            if (!ignoring.contains(statement->text(2)) && (!newest || newer(version, *newest)))
                newest = version;
        });
    return newest;
}

// The condition present = 1 must stay in the query: the index membersByElement covers just those
// rows, and SQLite can use it only when the query implies the same condition.
QList<std::pair<QString, QString>> SyncState::setsHolding(const QString& element)
{
    QList<std::pair<QString, QString>> sets;
    if (auto statement = query("SELECT object, field FROM members WHERE element = ?1 AND present = 1", element))
        (void)statement->forEachRow([&] { sets.append({statement->text(0), statement->text(1)}); });
    return sets;
}
