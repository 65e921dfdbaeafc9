#include "Sync/MirrorEngine.h"

#include "Cloud/CloudFolder.h"
#include "Concurrency/WorkPools.h"
#include "Crypto/Sha256.h"
#include "Files/AtomicFileWriter.h"
#include "Logging/Log.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Store/FilamentSpool.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/PrintProject.h"
#include "Store/PrintProjectItem.h"
#include "Store/PrintRecord.h"
#include "Store/PrinterProfile.h"
#include "Store/Tag.h"
#include "Sync/SyncDescriptions.h"
#include "Sync/SyncNames.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <cstring>
#include <future>

namespace {

constexpr const char* logCategory = "mirror";
constexpr int entriesPerExportSegment = 5000;
constexpr qsizetype entriesPerTransaction = 100;
constexpr qsizetype entriesPerSnapshotTransaction = 2000;

// File bookmarks open files on this computer only.
bool isLocalOnly(const PropertyDescription& property)
{
    return !property.isRelationship && property.name.endsWith(QLatin1String("ookmarkData"));
}

bool isSet(const EntityDescription& entity, int index)
{
    const PropertyDescription& property = entity.property(index);
    if (property.isRelationship)
        return entity.storage[size_t(index)] == RelationshipStorage::joinTable && entity.joinOwner[size_t(index)];
    return property.attribute.type == AttributeType::stringList;
}

bool isScalar(const EntityDescription& entity, int index)
{
    const PropertyDescription& property = entity.property(index);
    if (property.isRelationship)
        return entity.storage[size_t(index)] == RelationshipStorage::foreignKey;
    return !isLocalOnly(property) && property.attribute.type != AttributeType::stringList;
}

bool isBlob(const PropertyDescription& property)
{
    return !property.isRelationship && property.attribute.externalStorage && property.attribute.type == AttributeType::data;
}

QJsonValue encode(const QVariant& value, AttributeType type)
{
    if (!value.isValid() || value.isNull())
        return QJsonValue::Null;
    switch (type) {
    case AttributeType::string:
        return value.toString();
    case AttributeType::integer:
        return QString::number(value.toLongLong());
    case AttributeType::real:
        return value.toDouble();
    case AttributeType::boolean:
        return value.toBool();
    case AttributeType::date:
        return QString::number(value.toDateTime().toMSecsSinceEpoch());
    case AttributeType::url:
        return value.toUrl().toString(QUrl::FullyEncoded);
    case AttributeType::data:
        return QString::fromLatin1(value.toByteArray().toBase64());
    case AttributeType::stringList:
        return QJsonArray::fromStringList(value.toStringList());
    }
    return QJsonValue::Null;
}

std::optional<QVariant> decode(const QJsonValue& value, const AttributeDescription& attribute)
{
    if (value.isNull())
        return attribute.optional ? std::optional<QVariant>(QVariant()) : std::nullopt;
    bool ok = false;
    switch (attribute.type) {
    case AttributeType::string:
        return value.isString() ? std::optional<QVariant>(value.toString()) : std::nullopt;
    case AttributeType::integer: {
        const qint64 number = value.toString().toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant::fromValue(number)) : std::nullopt;
    }
    case AttributeType::real:
        return value.isDouble() ? std::optional<QVariant>(value.toDouble()) : std::nullopt;
    case AttributeType::boolean:
        return value.isBool() ? std::optional<QVariant>(value.toBool()) : std::nullopt;
    case AttributeType::date: {
        const qint64 milliseconds = value.toString().toLongLong(&ok);
        return ok ? std::optional<QVariant>(QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC)) : std::nullopt;
    }
    case AttributeType::url: {
        const QUrl url(value.toString(), QUrl::StrictMode);
        return value.isString() && url.isValid() ? std::optional<QVariant>(url) : std::nullopt;
    }
    case AttributeType::data: {
        if (!value.isString())
            return std::nullopt;
        auto bytes = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        return bytes ? std::optional<QVariant>(*bytes) : std::nullopt;
    }
    case AttributeType::stringList:
        return std::nullopt;
    }
    return std::nullopt;
}

Record* makeNew(const QString& entity)
{
    if (entity == QLatin1String(Object3D::entityName))
        return new Object3D(QString(), std::nullopt, QString(), 0, QString(), std::nullopt, std::nullopt, std::nullopt);
    if (entity == QLatin1String(Library::entityName))
        return new Library(QString(), QStringLiteral("books.vertical.fill"));
    if (entity == QLatin1String(PrintRecord::entityName))
        return new PrintRecord(QString(), 3, QString(), QDateTime::currentDateTimeUtc(), 0, 0);
    if (entity == QLatin1String(Tag::entityName))
        return new Tag(QString(), QStringLiteral("#34C759"));
    if (entity == QLatin1String(PrinterProfile::entityName))
        return new PrinterProfile(QString(), 0.4, 0.2, 220, 220, 250, 60, 150, 15, 2, false);
    if (entity == QLatin1String(FilamentSpool::entityName))
        return new FilamentSpool(QString(), QString(), 1.24, 1.75, 0, QString(), 0);
    if (entity == QLatin1String(PrintProject::entityName))
        return new PrintProject(QString(), QString());
    if (entity == QLatin1String(PrintProjectItem::entityName))
        return new PrintProjectItem(1, 0);
    return nullptr;
}

QString entityOfObject(const QString& object) { return object.section(QLatin1Char('/'), 0, 0); }

} // namespace

MirrorEngine::MirrorEngine(ModelContainer& container, Options options)
    : m_container(container), m_options(std::move(options))
{
    m_root = QDir::cleanPath(m_options.cloudFolder) + QLatin1Char('/') + QLatin1String(SyncNames::folderName);
    if (m_options.machine.isEmpty())
        m_options.machine = SyncState::currentMachine();
}

MirrorEngine::~MirrorEngine() = default;

const QString& MirrorEngine::device() const
{
    static const QString none;
    return m_state ? m_state->device() : none;
}

void MirrorEngine::freshContext()
{
    // A new connection each time: a kept context would hold values other contexts changed since.
    m_contextPointer = nullptr;
    m_context.reset();
    auto context = m_container.makeContext();
    if (context)
        m_context = std::move(*context);
    m_contextPointer = m_context.get();
}

SyncError MirrorEngine::fileError(int systemError, const QString& path) const
{
    switch (systemError) {
    case ENOSPC:
    case EDQUOT:
        return SyncError{SyncError::Kind::diskFull, {}, QString::fromLocal8Bit(std::strerror(systemError))};
    case ENOENT:
        return SyncError{SyncError::Kind::folderMissing, {}, path};
    default:
        return SyncError{SyncError::Kind::folderNotWritable, {}, QString::fromLocal8Bit(std::strerror(systemError))};
    }
}

Result<void, SyncError> MirrorEngine::writeFile(const QString& path, const QByteArray& bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QFileInfo::exists(m_options.cloudFolder) ? SyncError{SyncError::Kind::folderNotWritable, {}, {}}
                                                             : SyncError{SyncError::Kind::folderMissing, {}, {}});
    if (auto written = AtomicFileWriter::writeFile(path, bytes); !written)
        return fail(fileError(written.error().systemError, path));
    return {};
}

Result<void, SyncError> MirrorEngine::stop(SyncError error)
{
    m_running = false;
    m_stopReason = error;
    OVRANE_LOG_ERROR(logCategory) << "mirror stopped:" << error.description();
    return fail(std::move(error));
}

Result<void, SyncError> MirrorEngine::checkFolder()
{
    if (!QFileInfo(m_options.cloudFolder).isDir())
        return fail(SyncError{SyncError::Kind::folderMissing, {}, {}});
    const QString formatPath = m_root + QLatin1Char('/') + QLatin1String(SyncNames::formatFileName);
    const QString known = m_state->meta(QStringLiteral("catalogue"));
    QFile file(formatPath);
    if (!file.exists()) {
        // The folder was emptied (or never held our catalogue): what we wrote there is gone,
        // which must never read as the deletion of the catalogue.
        if (!known.isEmpty())
            return stop(SyncError{SyncError::Kind::journalReset, {}, {}});
        // Written beside, then renamed only where no file is: of two computers starting the
        // folder at once, the second finds the first's catalogue and joins it.
        const SyncDescriptions::Format format{SyncSegment::formatVersion, SyncNames::newDeviceIdentifier()};
        const QString beside = m_root + QStringLiteral("/.format.json.") + format.catalogue;
        if (auto written = writeFile(beside, SyncDescriptions::write(format)); !written)
            return written;
        const int renamed = ::renameat2(AT_FDCWD, QFile::encodeName(beside).constData(), AT_FDCWD,
                                        QFile::encodeName(formatPath).constData(), RENAME_NOREPLACE);
        const int reason = renamed == 0 ? 0 : errno;
        QFile::remove(beside);
        if (renamed != 0 && reason != EEXIST)
            return fail(fileError(reason, formatPath));
        return checkFolder();
    }
    if (!file.open(QIODevice::ReadOnly))
        return fail(SyncError{SyncError::Kind::segmentUnreadable, {}, file.errorString()});
    const QByteArray bytes = file.read(SyncDescriptions::maximumSize + 1);
    const std::optional<SyncDescriptions::Format> format = SyncDescriptions::readFormat(bytes);
    if (!format)
        return fail(SyncError{SyncError::Kind::segmentUnreadable, {}, QStringLiteral("format.json")});
    if (format->format > SyncSegment::formatVersion)
        return stop(SyncError{SyncError::Kind::newerFormat, {}, {}});
    if (!known.isEmpty() && format->catalogue != known)
        return stop(SyncError{SyncError::Kind::catalogueChanged, {}, {}});
    if (!known.isEmpty() && m_state->meta(QStringLiteral("sequence")).toLongLong() > 0
        && !QFileInfo::exists(m_root + QStringLiteral("/journal/") + m_state->device()))
        return stop(SyncError{SyncError::Kind::journalReset, {}, {}});
    return {};
}

Result<void, SyncError> MirrorEngine::setUp()
{
    if (auto folder = CloudFolder::check(m_options.cloudFolder); !folder)
        return fail(SyncError{folder.error().code == CloudFolderError::Code::notWritable ? SyncError::Kind::folderNotWritable
                                                                                         : SyncError::Kind::folderMissing,
                              {}, {}});
    if (!m_state) {
        auto state = SyncState::open(m_options.statePath, m_container.storeIdentifier(), m_options.machine);
        if (!state)
            return fail(state.error());
        m_state.emplace(std::move(*state));
    }
    if (auto checked = checkFolder(); !checked)
        return checked;
    // Temporary files a killed write left in our own journal.
    const QDir own(m_root + QStringLiteral("/journal/") + m_state->device());
    for (const QString& name : own.entryList(QDir::Files | QDir::Hidden))
        if (name.startsWith(QLatin1Char('.')))
            QFile::remove(own.filePath(name));
    if (m_state->meta(QStringLiteral("catalogue")).isEmpty()) {
        if (auto joined = join(); !joined)
            return joined;
    }
    m_running = true;
    m_stopReason.reset();
    ImportOutcome outcome = importChanges();
    if (!m_running && m_stopReason)
        return fail(*m_stopReason);
    if (outcome.fault && outcome.fault->kind == SyncError::Kind::interrupted)
        return fail(*outcome.fault);
    if (auto exported = exportAll(); !exported)
        return exported;
    if (auto described = writeDeviceFile(); !described)
        return described;
    (void)outcome;
    return {};
}

Result<void, SyncError> MirrorEngine::join()
{
    // Every local record gets its sync identifier first, so a snapshot or journal naming the
    // same object (a catalogue restored on two computers) lands on it instead of beside it.
    freshContext();
    if (!m_context)
        return fail(SyncError{SyncError::Kind::store, {}, {}});
    if (auto begun = m_state->begin(); !begun)
        return begun;
    for (const EntityDescription& entity : m_container.schema().entities()) {
        auto records = m_context->fetchRecords(entity.name);
        if (!records) {
            m_state->rollback();
            return fail(SyncError{SyncError::Kind::store, {}, records.error().message});
        }
        for (Record* record : *records) {
            objectOf(record);
            m_unexported.append(record->persistentModelID());
        }
    }
    if (auto committed = m_state->commit(); !committed)
        return committed;

    // The newest snapshot of the folder, then the journals after it (importChanges).
    const QDir snapshots(m_root + QLatin1Char('/') + QLatin1String(SyncNames::snapshotsFolder));
    QFileInfoList candidates;
    for (const QFileInfo& info : snapshots.entryInfoList(QDir::Files, QDir::Time))
        if (SyncNames::snapshotOf(info.fileName()))
            candidates.append(info);
    for (const QFileInfo& info : std::as_const(candidates)) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const SyncSegment::ReadResult read = SyncSegment::read(file.read(SyncSegment::maximumSize + 1));
        if (!read.contents)
            continue;
        ImportOutcome outcome;
        auto applied = m_state->knowsNoObject() ? applyFirstSnapshot(*read.contents, outcome)
                                                : applyContents(*read.contents, true, outcome);
        if (!applied)
            return applied;
        break;
    }
    const QString formatPath = m_root + QLatin1Char('/') + QLatin1String(SyncNames::formatFileName);
    QFile format(formatPath);
    if (!format.open(QIODevice::ReadOnly))
        return fail(SyncError{SyncError::Kind::folderMissing, {}, {}});
    const std::optional<SyncDescriptions::Format> read = SyncDescriptions::readFormat(format.read(SyncDescriptions::maximumSize + 1));
    if (!read)
        return fail(SyncError{SyncError::Kind::segmentUnreadable, {}, QStringLiteral("format.json")});
    return m_state->setMeta(QStringLiteral("catalogue"), read->catalogue);
}

const QHash<QString, int>& MirrorEngine::propertyIndices(int entity)
{
    if (m_propertyIndices.isEmpty())
        for (const EntityDescription& description : m_container.schema().entities()) {
            QHash<QString, int> indices;
            for (int i = 0; i < description.propertyCount(); ++i)
                indices.insert(description.property(i).name, i);
            m_propertyIndices.append(indices);
        }
    return m_propertyIndices[entity];
}

QString MirrorEngine::objectOf(Record* record)
{
    if (std::optional<QString> known = m_state->objectFor(record->entityIndex(), record->primaryKey()))
        return *known;
    const EntityDescription& entity = record->entity();
    QString identifier;
    // The record's own lasting identifier when it has one: the same object restored on two
    // computers is then one object.
    for (int i = 0; i < entity.propertyCount(); ++i) {
        const PropertyDescription& property = entity.property(i);
        if (!property.isRelationship && property.attribute.type == AttributeType::string
            && property.defaultValue.kind == DefaultValue::Kind::newIdentifier) {
            identifier = record->value(i).toString();
            break;
        }
    }
    QString object = entity.name + QLatin1Char('/') + identifier;
    if (identifier.isEmpty() || identifier.size() > 100 || m_state->rowKeyFor(object))
        object = entity.name + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    (void)m_state->bind(record->entityIndex(), record->primaryKey(), object);
    return object;
}

Result<void, SyncError> MirrorEngine::describe(Record* record, const QString& object, const QSet<QString>& properties,
                                               qint64 clock, QList<SyncEntry>& entries, bool whole)
{
    const EntityDescription& entity = record->entity();
    const QString self = m_state->device();
    const QHash<QString, SyncState::Version> known = whole ? m_state->fieldVersions(object) : QHash<QString, SyncState::Version>();
    // Fields first: a set element naming this object must find it.
    QList<SyncEntry> members;
    SyncEntry fields;
    fields.kind = SyncEntry::Kind::fields;
    fields.entity = entity.name;
    fields.identifier = object.section(QLatin1Char('/'), 1);
    fields.clock = clock;
    for (int i = 0; i < entity.propertyCount(); ++i) {
        const PropertyDescription& property = entity.property(i);
        if (!properties.isEmpty() && !properties.contains(property.name))
            continue;
        if (isScalar(entity, i)) {
            QJsonValue value;
            if (property.isRelationship) {
                Record* target = record->relatedRecord(i);
                value = target ? QJsonValue(objectOf(target)) : QJsonValue(QJsonValue::Null);
            } else if (isBlob(property)) {
                const QVariant bytes = record->value(i);
                if (bytes.isValid() && !bytes.toByteArray().isNull()) {
                    const QByteArray digest = Sha256::bytesOf(bytes.toByteArray()).toHex();
                    const QString path = m_root + QStringLiteral("/thumbnails/") + QString::fromLatin1(digest);
                    if (!QFileInfo::exists(path))
                        if (auto written = writeFile(path, bytes.toByteArray()); !written)
                            return written;
                    value = QString::fromLatin1(digest);
                } else {
                    value = QJsonValue::Null;
                }
            } else {
                value = encode(record->value(i), property.attribute.type);
            }
            fields.fields.insert(property.name, value);
            if (whole && known.contains(property.name)) {
                fields.versions.insert(property.name, known.value(property.name));
            } else {
                if (whole)
                    fields.versions.insert(property.name, SyncEntry::Version{clock, self});
                if (auto set = m_state->setFieldVersion(object, property.name, {clock, self}); !set)
                    return set;
            }
        } else if (isSet(entity, i)) {
            QStringList current;
            if (property.isRelationship) {
                for (Record* target : record->relatedRecords(i))
                    current.append(objectOf(target));
            } else {
                current = record->value(i).toStringList();
            }
            const QStringList previous = m_state->presentMembers(object, property.name);
            auto add = [&](const QString& element, bool present, qint64 at) -> Result<void, SyncError> {
                SyncEntry entry;
                entry.kind = present ? SyncEntry::Kind::addMember : SyncEntry::Kind::removeMember;
                entry.entity = entity.name;
                entry.identifier = fields.identifier;
                entry.clock = at;
                entry.property = property.name;
                entry.member = element;
                members.append(entry);
                return m_state->setMember(object, property.name, element, {present, {at, self}});
            };
            for (const QString& element : current) {
                if (whole) {
                    const std::optional<SyncState::Member> member = m_state->member(object, property.name, element);
                    if (member && member->present) {
                        SyncEntry entry;
                        entry.kind = SyncEntry::Kind::addMember;
                        entry.entity = entity.name;
                        entry.identifier = fields.identifier;
                        entry.clock = member->version.clock;
                        if (member->version.device != self)
                            entry.device = member->version.device;
                        entry.property = property.name;
                        entry.member = element;
                        members.append(entry);
                        continue;
                    }
                }
                if (!previous.contains(element) || whole)
                    if (auto done = add(element, true, clock); !done)
                        return done;
            }
            for (const QString& element : previous)
                if (!current.contains(element))
                    if (auto done = add(element, false, clock); !done)
                        return done;
        }
    }
    if (!fields.versions.isEmpty()) {
        // The version most fields share becomes the entry's; only the others travel apart.
        QHash<QString, int> shares;
        SyncEntry::Version common;
        int best = 0;
        for (const SyncEntry::Version& version : std::as_const(fields.versions)) {
            const int count = ++shares[QString::number(version.clock) + version.device];
            if (count > best) {
                best = count;
                common = version;
            }
        }
        fields.clock = common.clock;
        fields.device = common.device == self ? QString() : common.device;
        for (auto it = fields.versions.begin(); it != fields.versions.end();)
            it = *it == common ? fields.versions.erase(it) : std::next(it);
    }
    if (!fields.fields.isEmpty())
        entries.append(fields);
    entries += members;
    return {};
}

void MirrorEngine::noteSaved(const ContextChanges& changes)
{
    const std::lock_guard lock(m_pendingMutex);
    for (const PersistentIdentifier& identifier : changes.inserted)
        m_pending.updated[identifier.entityName][identifier.primaryKey].clear();
    for (const ContextChanges::Update& update : changes.updated) {
        auto& byKey = m_pending.updated[update.identifier.entityName];
        const bool whole = byKey.contains(update.identifier.primaryKey) && byKey[update.identifier.primaryKey].isEmpty();
        if (!whole)
            for (const QString& property : update.properties)
                byKey[update.identifier.primaryKey].insert(property);
    }
    for (const PersistentIdentifier& identifier : changes.deleted) {
        m_pending.updated[identifier.entityName].remove(identifier.primaryKey);
        m_pending.deleted[identifier.entityName].insert(identifier.primaryKey);
    }
}

bool MirrorEngine::hasPendingExport() const
{
    const std::lock_guard lock(m_pendingMutex);
    for (const auto& keys : m_pending.updated)
        if (!keys.isEmpty())
            return true;
    for (const auto& keys : m_pending.deleted)
        if (!keys.isEmpty())
            return true;
    return false;
}

Result<int, SyncError> MirrorEngine::flush()
{
    if (!m_running)
        return fail(m_stopReason.value_or(SyncError{SyncError::Kind::store, {}, {}}));
    Pending pending;
    {
        const std::lock_guard lock(m_pendingMutex);
        std::swap(pending, m_pending);
    }
    auto giveBack = [&] {
        const std::lock_guard lock(m_pendingMutex);
        for (auto it = pending.updated.cbegin(); it != pending.updated.cend(); ++it)
            for (auto key = it->cbegin(); key != it->cend(); ++key)
                if (!m_pending.deleted.value(it.key()).contains(key.key()))
                    m_pending.updated[it.key()][key.key()] += *key;
        for (auto it = pending.deleted.cbegin(); it != pending.deleted.cend(); ++it)
            m_pending.deleted[it.key()] += *it;
    };
    freshContext();
    if (!m_context) {
        giveBack();
        return fail(SyncError{SyncError::Kind::store, {}, {}});
    }
    if (auto begun = m_state->begin(); !begun) {
        giveBack();
        return fail(begun.error());
    }
    QList<SyncEntry> entries;
    const qint64 clock = m_state->tick();
    const QString self = m_state->device();
    const Schema& schema = m_container.schema();
    for (auto it = pending.deleted.cbegin(); it != pending.deleted.cend(); ++it) {
        const int entity = schema.entityIndex(it.key());
        for (qint64 key : *it) {
            const std::optional<QString> object = m_state->objectFor(entity, key);
            if (!object)
                continue;
            SyncEntry entry;
            entry.kind = SyncEntry::Kind::deletion;
            entry.entity = it.key();
            entry.identifier = object->section(QLatin1Char('/'), 1);
            entry.clock = clock;
            entries.append(entry);
            (void)m_state->setTombstone(*object, {clock, self});
            (void)m_state->unbind(*object);
        }
    }
    for (auto it = pending.updated.cbegin(); it != pending.updated.cend(); ++it) {
        for (auto key = it->cbegin(); key != it->cend(); ++key) {
            auto record = m_context->record(PersistentIdentifier{m_container.storeIdentifier(), it.key(), key.key()});
            if (!record || !*record)
                continue;
            QList<SyncEntry> described;
            const QString object = objectOf(*record);
            if (auto done = describe(*record, object, *key, clock, described, false); !done) {
                m_state->rollback();
                giveBack();
                return fail(done.error());
            }
            entries += described;
        }
    }
    if (entries.isEmpty()) {
        m_state->rollback();
        return 0;
    }
    const qsizetype count = entries.size();
    if (auto written = writeSegment(std::move(entries)); !written) {
        m_state->rollback();
        giveBack();
        return fail(written.error());
    }
    if (auto committed = m_state->commit(); !committed)
        return fail(committed.error());
    (void)writeDeviceFile();
    if (++m_segmentsSinceSnapshot >= m_options.snapshotEverySegments) {
        m_segmentsSinceSnapshot = 0;
        if (writeSnapshot())
            prune();
    }
    return int(count);
}

Result<void, SyncError> MirrorEngine::writeSegment(QList<SyncEntry> entries)
{
    const QDir own(m_root + QStringLiteral("/journal/") + m_state->device());
    qint64 sequence = m_state->meta(QStringLiteral("sequence")).toLongLong();
    // A segment written just before a crash, whose sequence the state never kept: never
    // written over.
    for (const QString& name : own.entryList(QDir::Files))
        if (const std::optional<qint64> found = SyncNames::segmentSequence(name))
            sequence = std::max(sequence, *found);
    ++sequence;
    SyncSegment::Contents contents;
    contents.type = SyncSegment::Type::journal;
    contents.device = m_state->device();
    contents.sequence = sequence;
    contents.entries = std::move(entries);
    if (auto written = writeFile(own.filePath(SyncNames::segmentName(sequence)), SyncSegment::write(contents)); !written)
        return written;
    if (auto set = m_state->setMeta(QStringLiteral("sequence"), QString::number(sequence)); !set)
        return set;
    return m_state->saveClock();
}

Result<void, SyncError> MirrorEngine::writeDeviceFile()
{
    SyncDescriptions::Device description;
    description.device = m_state->device();
    description.lastSequence = m_state->meta(QStringLiteral("sequence")).toLongLong();
    description.cursors = m_state->cursors();
    description.cursors.remove(description.device);
    description.updated = QDateTime::currentMSecsSinceEpoch();
    return writeFile(m_root + QStringLiteral("/devices/") + SyncNames::deviceFileName(description.device),
                     SyncDescriptions::write(description));
}

Result<void, SyncError> MirrorEngine::exportAll()
{
    // The records this catalogue held when it joined the folder and that the folder has not
    // brought: sent whole, once.
    if (m_state->meta(QStringLiteral("exported")) == QLatin1String("1"))
        return {};
    if (m_unexported.isEmpty())
        return m_state->setMeta(QStringLiteral("exported"), QStringLiteral("1"));
    freshContext();
    if (!m_context)
        return fail(SyncError{SyncError::Kind::store, {}, {}});
    QList<SyncEntry> entries;
    QHash<QString, QSet<qint64>> exported;
    if (auto begun = m_state->begin(); !begun)
        return begun;
    const qint64 clock = m_state->tick();
    auto writeOut = [&]() -> Result<void, SyncError> {
        if (entries.isEmpty())
            return {};
        auto written = writeSegment(std::move(entries));
        entries.clear();
        return written;
    };
    auto failWith = [&](SyncError error) -> Result<void, SyncError> {
        m_state->rollback();
        return fail(std::move(error));
    };
    for (const PersistentIdentifier& identifier : std::as_const(m_unexported)) {
        auto record = m_context->record(identifier);
        if (!record)
            return failWith(SyncError{SyncError::Kind::store, {}, record.error().message});
        if (!*record)
            continue;
        const QString object = objectOf(*record);
        if (m_state->newestVersion(object))
            continue;
        exported[identifier.entityName].insert(identifier.primaryKey);
        if (auto done = describe(*record, object, {}, clock, entries, false); !done)
            return failWith(done.error());
        if (entries.size() >= entriesPerExportSegment) {
            if (auto written = writeOut(); !written)
                return failWith(written.error());
            if (stopRequested())
                return failWith(SyncError{SyncError::Kind::interrupted, {}, {}});
        }
    }
    if (auto written = writeOut(); !written)
        return failWith(written.error());
    if (auto marked = m_state->setMeta(QStringLiteral("exported"), QStringLiteral("1")); !marked)
        return failWith(marked.error());
    if (auto committed = m_state->commit(); !committed)
        return committed;
    m_unexported.clear();
    // Sent whole: the saves that made them need not travel again.
    const std::lock_guard lock(m_pendingMutex);
    for (auto it = exported.cbegin(); it != exported.cend(); ++it)
        for (qint64 key : *it)
            m_pending.updated[it.key()].remove(key);
    return {};
}

MirrorEngine::ImportOutcome MirrorEngine::importChanges()
{
    ImportOutcome outcome;
    if (!m_running) {
        outcome.fault = m_stopReason.value_or(SyncError{SyncError::Kind::store, {}, {}});
        return outcome;
    }
    if (auto checked = checkFolder(); !checked) {
        outcome.fault = checked.error();
        return outcome;
    }
    const QDir journal(m_root + QLatin1Char('/') + QLatin1String(SyncNames::journalFolder));
    for (const QString& device : journal.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!SyncNames::isDeviceIdentifier(device) || device == m_state->device())
            continue;
        if (auto done = importDevice(device, outcome); !done) {
            if (!outcome.fault)
                outcome.fault = done.error();
            if (!m_running || done.error().kind == SyncError::Kind::interrupted)
                return outcome;
        }
    }
    // Thumbnails whose bytes have arrived since their entry.
    const QList<SyncState::PendingThumbnail> waiting = m_state->pending();
    if (!waiting.isEmpty()) {
        freshContext();
        if (m_context && m_state->begin()) {
            for (const SyncState::PendingThumbnail& thumbnail : waiting) {
                QFile file(m_root + QStringLiteral("/thumbnails/") + thumbnail.digest);
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray bytes = file.readAll();
                if (Sha256::bytesOf(bytes).toHex() != thumbnail.digest.toLatin1())
                    continue;
                auto record = recordOf(thumbnail.object);
                if (record && *record)
                    (*record)->setValue((*record)->propertyIndex(thumbnail.field), bytes);
                (void)m_state->removePending(thumbnail);
            }
            if (m_context->save())
                (void)m_state->commit();
            else
                m_state->rollback();
        }
    }
    if (outcome.segments > 0)
        (void)writeDeviceFile();
    return outcome;
}

Result<void, SyncError> MirrorEngine::importDevice(const QString& device, ImportOutcome& outcome)
{
    const QDir folder(m_root + QStringLiteral("/journal/") + device);
    QSet<qint64> present;
    for (const QString& name : folder.entryList(QDir::Files))
        if (const std::optional<qint64> sequence = SyncNames::segmentSequence(name))
            present.insert(*sequence);
    for (;;) {
        if (stopRequested())
            return fail(SyncError{SyncError::Kind::interrupted, device, {}});
        const qint64 next = m_state->cursor(device) + 1;
        if (!present.contains(next)) {
            const bool later = std::any_of(present.cbegin(), present.cend(), [&](qint64 s) { return s > next; });
            if (!later)
                return {};
            // Segments pruned after a snapshot took them in, or one still on its way.
            bool bridged = false;
            const QDir snapshots(m_root + QLatin1Char('/') + QLatin1String(SyncNames::snapshotsFolder));
            for (const QString& name : snapshots.entryList(QDir::Files, QDir::Time)) {
                if (!SyncNames::snapshotOf(name))
                    continue;
                QFile file(snapshots.filePath(name));
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                const SyncSegment::ReadResult read = SyncSegment::read(file.read(SyncSegment::maximumSize + 1));
                if (!read.contents || read.contents->cursors.value(device) < next)
                    continue;
                if (auto applied = applyContents(*read.contents, true, outcome); !applied)
                    return applied;
                bridged = true;
                break;
            }
            if (!bridged)
                return fail(SyncError{SyncError::Kind::journalGap, device, {}});
            continue;
        }
        QFile file(folder.filePath(SyncNames::segmentName(next)));
        if (!file.open(QIODevice::ReadOnly))
            return fail(SyncError{SyncError::Kind::segmentUnreadable, device, file.errorString()});
        const SyncSegment::ReadResult read = SyncSegment::read(file.read(SyncSegment::maximumSize + 1));
        if (!read.contents) {
            switch (read.fault) {
            case SyncSegment::ReadFault::incomplete:
                return fail(SyncError{SyncError::Kind::segmentArriving, device, {}});
            case SyncSegment::ReadFault::newer:
                return stop(SyncError{SyncError::Kind::newerFormat, device, {}});
            case SyncSegment::ReadFault::corrupt:
                return fail(SyncError{SyncError::Kind::segmentUnreadable, device, {}});
            }
        }
        if (read.contents->device != device || read.contents->sequence != next || read.contents->type != SyncSegment::Type::journal)
            return fail(SyncError{SyncError::Kind::segmentUnreadable, device, {}});
        if (auto applied = applyContents(*read.contents, false, outcome); !applied)
            return applied;
        ++outcome.segments;
    }
}

qint64 MirrorEngine::objectCount()
{
    qint64 count = 0;
    for (const EntityDescription& entity : m_container.schema().entities())
        if (auto counted = m_context->fetchCount(entity.name))
            count += *counted;
    return count;
}

Result<void, SyncError> MirrorEngine::applyContents(const SyncSegment::Contents& contents, bool snapshot, ImportOutcome& outcome)
{
    freshContext();
    if (!m_context)
        return fail(SyncError{SyncError::Kind::store, {}, {}});
    // A batch that deletes a good part of the catalogue is kept from nothing: a copy first.
    int deletions = 0;
    for (const SyncEntry& entry : contents.entries)
        if (entry.kind == SyncEntry::Kind::deletion && m_state->rowKeyFor(entry.entity + QLatin1Char('/') + entry.identifier))
            ++deletions;
    if (deletions > m_options.largeDeletionCount
        || (deletions > 0 && double(deletions) > m_options.largeDeletionShare * double(objectCount()))) {
        if (m_options.protectiveCopy && !m_options.protectiveCopy())
            return fail(SyncError{SyncError::Kind::store, contents.device, QStringLiteral("copie de protection impossible")});
    }
    // Applied in transactions of a few hundred entries: each save the main context takes in
    // stays short on the GUI thread. A segment cut by a crash is applied again whole at the
    // next start; the versions make the entries already applied change nothing.
    QList<SyncEntry> reexports;
    m_laterLinks.clear();
    m_laterSets.clear();
    // A snapshot is applied once, when this computer joins: larger transactions, fewer commits.
    const qsizetype step = snapshot ? entriesPerSnapshotTransaction : entriesPerTransaction;
    const qsizetype total = contents.entries.size();
    for (qsizetype from = 0; from < total || from == 0; from += step) {
        const qsizetype to = std::min(total, from + step);
        const bool last = to >= total;
        if (auto begun = m_state->begin(); !begun)
            return begun;
        for (qsizetype i = from; i < to; ++i) {
            const SyncEntry& entry = contents.entries[i];
            m_state->observe(entry.clock);
            if (auto applied = applyEntry(entry, contents.device, snapshot, reexports); !applied) {
                m_state->rollback();
                m_context->rollback();
                return applied;
            }
        }
        if (last)
            if (auto resolved = resolveLaterTargets(); !resolved) {
                m_state->rollback();
                m_context->rollback();
                return resolved;
            }
        if (auto saved = m_context->save(); !saved) {
            m_state->rollback();
            m_context->rollback();
            return fail(SyncError{SyncError::Kind::store, contents.device, saved.error().message});
        }
        if (m_options.batchSaved)
            m_options.batchSaved();
        if (last) {
            if (snapshot) {
                takeSnapshotCursors(contents);
            } else {
                (void)m_state->setCursor(contents.device, contents.sequence);
            }
            if (!reexports.isEmpty())
                if (auto written = writeSegment(reexports); !written) {
                    m_state->rollback();
                    return written;
                }
        }
        (void)m_state->saveClock();
        if (auto committed = m_state->commit(); !committed)
            return committed;
        if (last)
            break;
        // The segment is applied again whole at the next start (what was saved changes nothing).
        if (stopRequested())
            return fail(SyncError{SyncError::Kind::interrupted, contents.device, {}});
    }
    outcome.entries += int(contents.entries.size());
    outcome.deletions += deletions;
    return {};
}

Result<Record*, SyncError> MirrorEngine::recordOf(const QString& object)
{
    const std::optional<qint64> key = m_state->rowKeyFor(object);
    if (!key)
        return static_cast<Record*>(nullptr);
    auto record = m_context->record(PersistentIdentifier{m_container.storeIdentifier(), entityOfObject(object), *key});
    if (!record)
        return fail(SyncError{SyncError::Kind::store, {}, record.error().message});
    if (!*record || (*record)->isDeleted()) {
        // Gone from the store by a delete rule (a cascade): no longer bound.
        (void)m_state->unbind(object);
        return static_cast<Record*>(nullptr);
    }
    return *record;
}

Result<void, SyncError> MirrorEngine::applyEntry(const SyncEntry& entry, const QString& device, bool snapshot,
                                                 QList<SyncEntry>& reexports)
{
    Q_UNUSED(snapshot);
    const Schema& schema = m_container.schema();
    const int entityIndex = schema.entityIndex(entry.entity);
    if (entityIndex < 0)
        return {}; // a kind of record this version does not know
    const EntityDescription& entity = schema.entity(entityIndex);
    const QString object = entry.entity + QLatin1Char('/') + entry.identifier;
    const SyncEntry::Version stamp{entry.clock, entry.device.isEmpty() ? device : entry.device};
    auto current = recordOf(object);
    if (!current)
        return fail(current.error());
    Record* record = *current;

    switch (entry.kind) {
    case SyncEntry::Kind::deletion: {
        const std::optional<SyncEntry::Version> tombstone = m_state->tombstone(object);
        if (!tombstone || SyncState::newer(stamp, *tombstone))
            if (auto set = m_state->setTombstone(object, stamp); !set)
                return set;
        if (!record)
            return {};
        const std::optional<SyncEntry::Version> newest = m_state->newestVersion(object);
        if (newest && SyncState::newer(*newest, stamp)) {
            // Edited here after it was deleted there: the edit wins, and the object travels
            // whole again so the other computer can bring it back.
            QList<SyncEntry> whole;
            if (auto done = describe(record, object, {}, m_state->tick(), whole, true); !done)
                return done;
            reexports += whole;
            return {};
        }
        m_context->deleteRecord(record);
        return m_state->unbind(object);
    }
    case SyncEntry::Kind::fields: {
        auto versionOf = [&](const QString& field) { return entry.versions.value(field, stamp); };
        if (!record) {
            const std::optional<SyncEntry::Version> tombstone = m_state->tombstone(object);
            if (tombstone) {
                bool revives = false;
                for (auto it = entry.fields.constBegin(); it != entry.fields.constEnd(); ++it)
                    revives = revives || SyncState::newer(versionOf(it.key()), *tombstone);
                if (!revives)
                    return {};
            }
            record = makeNew(entry.entity);
            if (!record)
                return {};
            m_context->insert(record);
            if (auto bound = m_state->bind(entityIndex, record->primaryKey(), object); !bound)
                return bound;
        }
        const QHash<QString, int>& indices = propertyIndices(entityIndex);
        for (auto it = entry.fields.constBegin(); it != entry.fields.constEnd(); ++it) {
            const int index = indices.value(it.key(), -1);
            if (index < 0 || !isScalar(entity, index))
                continue;
            const SyncEntry::Version version = versionOf(it.key());
            const std::optional<SyncEntry::Version> local = m_state->fieldVersion(object, it.key());
            if (local && !SyncState::newer(version, *local))
                continue;
            m_laterLinks.removeIf([&](const LaterLink& link) { return link.property == index && link.object == object; });
            if (auto applied = applyField(record, index, it.value(), object); !applied)
                return applied;
            if (auto set = m_state->setFieldVersion(object, it.key(), version); !set)
                return set;
        }
        for (int i = 0; i < entity.propertyCount(); ++i)
            if (isSet(entity, i) && !m_state->presentMembers(object, entity.property(i).name).isEmpty())
                if (auto applied = applyMembers(record, object, entity.property(i).name); !applied)
                    return applied;
        return {};
    }
    case SyncEntry::Kind::addMember:
    case SyncEntry::Kind::removeMember: {
        const int index = entity.indexOf(entry.property);
        if (index < 0 || !isSet(entity, index))
            return {};
        const std::optional<SyncState::Member> local = m_state->member(object, entry.property, entry.member);
        if (local && !SyncState::newer(stamp, local->version))
            return {};
        if (auto set = m_state->setMember(object, entry.property, entry.member, {entry.kind == SyncEntry::Kind::addMember, stamp}); !set)
            return set;
        if (record)
            return applyMembers(record, object, entry.property);
        return {};
    }
    }
    return {};
}

Result<void, SyncError> MirrorEngine::applyField(Record* record, int index, const QJsonValue& value, const QString& object)
{
    const PropertyDescription& property = record->entity().property(index);
    if (property.isRelationship) {
        if (value.isNull()) {
            record->setRelatedRecord(index, nullptr);
            return {};
        }
        auto target = recordOf(value.toString());
        if (!target)
            return fail(target.error());
        if (*target && (*target)->entity().name == property.relationship.destination)
            record->setRelatedRecord(index, *target);
        else if (!*target)
            m_laterLinks.append({object, index, value.toString()});
        return {};
    }
    if (isBlob(property)) {
        if (value.isNull()) {
            record->setValue(index, QVariant());
            return {};
        }
        const QString digest = value.toString();
        if (!SyncNames::isThumbnailName(digest))
            return {};
        QFile file(m_root + QStringLiteral("/thumbnails/") + digest);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            if (Sha256::bytesOf(bytes).toHex() == digest.toLatin1()) {
                record->setValue(index, bytes);
                return {};
            }
        }
        return m_state->addPending({object, property.name, digest});
    }
    if (const std::optional<QVariant> decoded = decode(value, property.attribute))
        record->setValue(index, *decoded);
    return {};
}

Result<void, SyncError> MirrorEngine::applyMembers(Record* record, const QString& object, const QString& field)
{
    const int index = record->propertyIndex(field);
    const QStringList present = m_state->presentMembers(object, field);
    if (record->entity().property(index).isRelationship) {
        QList<Record*> targets;
        for (const QString& element : present) {
            auto target = recordOf(element);
            if (!target)
                return fail(target.error());
            if (*target)
                targets.append(*target);
            else
                m_laterSets.insert({object, field});
        }
        record->setRelatedRecords(index, targets);
        return {};
    }
    // Elements this computer already shows keep their order; arrivals go last.
    QStringList merged;
    for (const QString& element : record->value(index).toStringList())
        if (present.contains(element) && !merged.contains(element))
            merged.append(element);
    for (const QString& element : present)
        if (!merged.contains(element))
            merged.append(element);
    if (merged != record->value(index).toStringList())
        record->setValue(index, merged);
    return {};
}

Result<void, SyncError> MirrorEngine::resolveLaterTargets()
{
    // Entries of one segment come in no order of dependence (a print record before the spool
    // it names, a library before its new members): what named an object still to come is
    // applied again once the whole segment is in.
    const QList<LaterLink> links = std::exchange(m_laterLinks, {});
    const QSet<std::pair<QString, QString>> sets = std::exchange(m_laterSets, {});
    for (const LaterLink& link : links) {
        auto record = recordOf(link.object);
        if (!record)
            return fail(record.error());
        auto target = recordOf(link.target);
        if (!target)
            return fail(target.error());
        if (*record && *target && (*target)->entity().name == (*record)->entity().property(link.property).relationship.destination)
            (*record)->setRelatedRecord(link.property, *target);
    }
    for (const auto& [object, field] : sets) {
        auto record = recordOf(object);
        if (!record)
            return fail(record.error());
        if (*record)
            if (auto applied = applyMembers(*record, object, field); !applied)
                return applied;
    }
    m_laterSets.clear(); // what is still missing is not coming in this segment
    return {};
}

void MirrorEngine::takeSnapshotCursors(const SyncSegment::Contents& contents)
{
    for (auto it = contents.cursors.cbegin(); it != contents.cursors.cend(); ++it)
        if (it.key() != m_state->device() && m_state->cursor(it.key()) < it.value())
            (void)m_state->setCursor(it.key(), it.value());
    if (contents.device != m_state->device() && m_state->cursor(contents.device) < contents.sequence)
        (void)m_state->setCursor(contents.device, contents.sequence);
}

Result<void, SyncError> MirrorEngine::applyFirstSnapshot(const SyncSegment::Contents& contents, ImportOutcome& outcome)
{
    // What a snapshot holds: each object's fields once and the elements of its sets. Anything
    // else (a deletion, an object listed twice) takes the entry-by-entry road.
    QSet<std::pair<QString, QString>> listed;
    listed.reserve(contents.entries.size());
    for (const SyncEntry& entry : contents.entries) {
        if (entry.kind == SyncEntry::Kind::addMember)
            continue;
        const std::pair<QString, QString> object{entry.entity, entry.identifier};
        if (entry.kind != SyncEntry::Kind::fields || listed.contains(object))
            return applyContents(contents, true, outcome);
        listed.insert(object);
    }
    freshContext();
    if (!m_context)
        return fail(SyncError{SyncError::Kind::store, {}, {}});
    if (auto begun = m_state->begin(); !begun)
        return begun;
    auto failWith = [&](SyncError error) -> Result<void, SyncError> {
        m_state->rollback();
        m_context->rollback();
        return fail(std::move(error));
    };
    const Schema& schema = m_container.schema();
    auto stampOf = [&](const SyncEntry& entry) {
        return SyncEntry::Version{entry.clock, entry.device.isEmpty() ? contents.device : entry.device};
    };

    // Every object first, so links and set elements find their targets wherever the snapshot
    // lists them.
    struct Made {
        Record* record;
        const SyncEntry* entry;
        QString object;
    };
    QList<Made> made;
    made.reserve(contents.entries.size());
    QHash<QString, Record*> records;
    records.reserve(contents.entries.size());
    QList<SyncState::BoundObject> bindings;
    bindings.reserve(contents.entries.size());
    for (const SyncEntry& entry : contents.entries) {
        m_state->observe(entry.clock);
        const int entityIndex = entry.kind == SyncEntry::Kind::fields ? schema.entityIndex(entry.entity) : -1;
        if (entityIndex < 0)
            continue;
        Record* record = makeNew(entry.entity);
        if (!record)
            continue;
        m_context->insert(record);
        const QString object = entry.entity + QLatin1Char('/') + entry.identifier;
        bindings.append({entityIndex, record->primaryKey(), object});
        records.insert(object, record);
        made.append({record, &entry, object});
    }
    // The fields each entity sends, found once.
    QList<QList<int>> scalars;
    for (const EntityDescription& entity : schema.entities()) {
        QList<int> indices;
        for (int i = 0; i < entity.propertyCount(); ++i)
            if (isScalar(entity, i))
                indices.append(i);
        scalars.append(indices);
    }
    for (const Made& each : std::as_const(made)) {
        const EntityDescription& entity = each.record->entity();
        const QJsonObject& fields = each.entry->fields;
        QStringList applied;
        for (int index : std::as_const(scalars[each.record->entityIndex()])) {
            const PropertyDescription& property = entity.property(index);
            const auto found = fields.constFind(property.name);
            if (found == fields.constEnd())
                continue;
            const QJsonValue value = found.value();
            if (property.isRelationship) {
                Record* target = value.isNull() ? nullptr : records.value(value.toString());
                if (value.isNull() || (target && target->entity().name == property.relationship.destination))
                    each.record->setRelatedRecord(index, target);
            } else if (auto done = applyField(each.record, index, value, each.object); !done) {
                return failWith(done.error());
            }
            applied.append(property.name);
        }
        m_state->setNewObjectVersions(each.object, stampOf(*each.entry), applied, each.entry->versions);
    }
    // The elements of each set in the order they come (a text list keeps it), an element
    // listed twice with its newer version.
    struct Elements {
        QString object;
        QString field;
        int property = -1;
        Record* record = nullptr;
        QList<std::pair<QString, SyncEntry::Version>> elements;
    };
    QList<Elements> sets;
    QHash<std::pair<QString, QString>, qsizetype> setIndex;
    qsizetype current = -1; // a snapshot lists an object's elements one after the other
    for (const SyncEntry& entry : contents.entries) {
        if (entry.kind != SyncEntry::Kind::addMember)
            continue;
        const int entityIndex = schema.entityIndex(entry.entity);
        if (entityIndex < 0)
            continue;
        const int property = schema.entity(entityIndex).indexOf(entry.property);
        if (property < 0 || !isSet(schema.entity(entityIndex), property))
            continue;
        const QString object = entry.entity + QLatin1Char('/') + entry.identifier;
        if (current < 0 || sets[current].field != entry.property || sets[current].object != object) {
            const auto found = setIndex.constFind({object, entry.property});
            if (found != setIndex.cend()) {
                current = *found;
            } else {
                current = sets.size();
                setIndex.insert({object, entry.property}, current);
                sets.append({object, entry.property, property, records.value(object), {}});
            }
        }
        QList<std::pair<QString, SyncEntry::Version>>& elements = sets[current].elements;
        const SyncEntry::Version stamp = stampOf(entry);
        const auto known = std::find_if(elements.begin(), elements.end(), [&](const auto& e) { return e.first == entry.member; });
        if (known == elements.end())
            elements.append({entry.member, stamp});
        else if (SyncState::newer(stamp, known->second))
            known->second = stamp;
    }
    // In the state's key order, its pages written one after the other.
    std::sort(sets.begin(), sets.end(), [](const Elements& a, const Elements& b) {
        return a.object != b.object ? a.object < b.object : a.field < b.field;
    });
    for (Elements& set : sets) {
        if (!set.record)
            continue;
        if (!set.record->entity().property(set.property).isRelationship) {
            QStringList order;
            for (const auto& element : std::as_const(set.elements))
                order.append(element.first);
            set.record->setValue(set.property, order);
            continue;
        }
        // Linked records in the order the state lists a set's elements (by version).
        QList<std::pair<QString, SyncEntry::Version>> byVersion = set.elements;
        std::sort(byVersion.begin(), byVersion.end(), [](const auto& a, const auto& b) {
            return a.second.clock != b.second.clock ? a.second.clock < b.second.clock : a.first < b.first;
        });
        QList<Record*> targets;
        for (const auto& element : std::as_const(byVersion))
            if (Record* target = records.value(element.first))
                targets.append(target);
        set.record->setRelatedRecords(set.property, targets);
    }

    // The store's rows and the state's are written at the same time, the state's on a thread
    // of the general pool (the store's context belongs to this one). The state commits only
    // once the store has: a crash between the two leaves records the next join binds again,
    // never bindings to rows that are not there.
    auto writeState = [&]() -> Result<void, SyncError> {
        for (const SyncState::BoundObject& bound : std::as_const(bindings))
            if (auto done = m_state->bind(bound.entity, bound.rowKey, bound.object); !done)
                return done;
        for (const Elements& set : std::as_const(sets))
            for (const auto& [element, version] : set.elements)
                if (auto done = m_state->setMember(set.object, set.field, element, {true, version}); !done)
                    return done;
        return m_state->writeVersions();
    };
    if (stopRequested())
        return failWith(SyncError{SyncError::Kind::interrupted, contents.device, {}});
    std::promise<Result<void, SyncError>> stateWritten;
    std::future<Result<void, SyncError>> stateResult = stateWritten.get_future();
    if (!WorkPools::general().tryStart([&] { stateWritten.set_value(writeState()); }))
        stateWritten.set_value(writeState());
    auto saved = m_context->save();
    const Result<void, SyncError> state = stateResult.get();
    if (!saved)
        return failWith(SyncError{SyncError::Kind::store, contents.device, saved.error().message});
    if (!state) {
        m_state->rollback();
        return fail(state.error());
    }
    if (m_options.batchSaved)
        m_options.batchSaved();
    takeSnapshotCursors(contents);
    (void)m_state->saveClock();
    if (auto committed = m_state->commit(); !committed)
        return committed;
    outcome.entries += int(contents.entries.size());
    return {};
}

Result<void, SyncError> MirrorEngine::writeSnapshot()
{
    if (!m_running)
        return fail(m_stopReason.value_or(SyncError{SyncError::Kind::store, {}, {}}));
    freshContext();
    if (!m_context)
        return fail(SyncError{SyncError::Kind::store, {}, {}});
    SyncSegment::Contents contents;
    contents.type = SyncSegment::Type::snapshot;
    contents.device = m_state->device();
    contents.sequence = m_state->meta(QStringLiteral("sequence")).toLongLong();
    contents.cursors = m_state->cursors();
    contents.cursors.remove(contents.device);
    if (auto begun = m_state->begin(); !begun)
        return begun;
    if (auto began = m_context->beginReading(); !began) {
        m_state->rollback();
        return fail(SyncError{SyncError::Kind::store, {}, began.error().message});
    }
    const qint64 clock = m_state->tick();
    for (const SyncState::BoundObject& bound : m_state->boundObjects()) {
        auto record = recordOf(bound.object);
        if (!record || !*record)
            continue;
        if (auto done = describe(*record, bound.object, {}, clock, contents.entries, true); !done) {
            m_context->endReading();
            m_state->rollback();
            return done;
        }
    }
    m_context->endReading();
    const QDir snapshots(m_root + QLatin1Char('/') + QLatin1String(SyncNames::snapshotsFolder));
    const QString name = SyncNames::snapshotName(contents.device, contents.sequence);
    if (auto written = writeFile(snapshots.filePath(name), SyncSegment::write(contents)); !written) {
        m_state->rollback();
        return written;
    }
    if (auto committed = m_state->commit(); !committed)
        return committed;
    for (const QString& other : snapshots.entryList(QDir::Files)) {
        const std::optional<SyncNames::SnapshotName> parsed = SyncNames::snapshotOf(other);
        if (parsed && parsed->device == contents.device && other != name)
            QFile::remove(snapshots.filePath(other));
    }
    (void)m_state->setMeta(QStringLiteral("snapshot"), QString::number(contents.sequence));
    return {};
}

void MirrorEngine::prune()
{
    if (!m_state)
        return;
    qint64 limit = m_state->meta(QStringLiteral("snapshot")).toLongLong();
    const QDir devices(m_root + QLatin1Char('/') + QLatin1String(SyncNames::devicesFolder));
    for (const QString& name : devices.entryList(QDir::Files)) {
        const std::optional<QString> other = SyncNames::deviceOfFileName(name);
        if (!other || *other == m_state->device())
            continue;
        QFile file(devices.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return; // unknown acknowledgement: keep everything
        const std::optional<SyncDescriptions::Device> description = SyncDescriptions::readDevice(file.read(SyncDescriptions::maximumSize + 1));
        if (!description)
            return;
        limit = std::min(limit, description->cursors.value(m_state->device()));
    }
    const QDir own(m_root + QStringLiteral("/journal/") + m_state->device());
    const qint64 last = m_state->meta(QStringLiteral("sequence")).toLongLong();
    for (const QString& name : own.entryList(QDir::Files))
        if (const std::optional<qint64> sequence = SyncNames::segmentSequence(name))
            // The newest segment stays: it tells a reader where the journal stands.
            if (*sequence <= limit && *sequence < last)
                QFile::remove(own.filePath(name));
}

SyncFolderSurvey MirrorEngine::survey()
{
    SyncFolderSurvey survey;
    if (!QFileInfo(m_options.cloudFolder).isDir())
        survey.folderState = SyncFolderSurvey::FolderState::missing;
    else if (!QFileInfo(m_options.cloudFolder).isWritable())
        survey.folderState = SyncFolderSurvey::FolderState::notWritable;
    else
        survey.folderState = m_stopReason ? SyncFolderSurvey::FolderState::stopped : SyncFolderSurvey::FolderState::available;
    auto countStrangers = [&survey](const QDir& folder, const std::function<bool(const QString&)>& isOurs) {
        for (const QString& name : folder.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (isOurs(name))
                continue;
            switch (SyncNames::classify(name)) {
            case SyncNames::Stranger::conflictCopy:
                ++survey.conflictCopies;
                break;
            case SyncNames::Stranger::foreign:
                ++survey.unknownFiles;
                break;
            case SyncNames::Stranger::inProgress:
                break;
            }
        }
    };
    const QDir root(m_root);
    const QStringList ours{QLatin1String(SyncNames::formatFileName), QLatin1String(SyncNames::devicesFolder),
                           QLatin1String(SyncNames::journalFolder), QLatin1String(SyncNames::snapshotsFolder),
                           QLatin1String(SyncNames::thumbnailsFolder)};
    countStrangers(root, [&](const QString& name) { return ours.contains(name); });
    countStrangers(QDir(root.filePath(QLatin1String(SyncNames::devicesFolder))),
                   [](const QString& name) { return SyncNames::deviceOfFileName(name).has_value(); });
    countStrangers(QDir(root.filePath(QLatin1String(SyncNames::snapshotsFolder))),
                   [](const QString& name) { return SyncNames::snapshotOf(name).has_value(); });
    countStrangers(QDir(root.filePath(QLatin1String(SyncNames::thumbnailsFolder))), &SyncNames::isThumbnailName);
    const QDir journal(root.filePath(QLatin1String(SyncNames::journalFolder)));
    countStrangers(journal, &SyncNames::isDeviceIdentifier);
    const QString self = m_state ? m_state->device() : QString();
    for (const QString& device : journal.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!SyncNames::isDeviceIdentifier(device))
            continue;
        const QDir folder(journal.filePath(device));
        countStrangers(folder, [](const QString& name) { return SyncNames::segmentSequence(name).has_value(); });
        SyncFolderSurvey::Device entry;
        entry.device = device;
        entry.isThisComputer = device == self;
        QList<qint64> sequences;
        for (const QString& name : folder.entryList(QDir::Files))
            if (const std::optional<qint64> sequence = SyncNames::segmentSequence(name))
                sequences.append(*sequence);
        std::sort(sequences.begin(), sequences.end());
        entry.lastSequence = sequences.isEmpty() ? 0 : sequences.last();
        entry.applied = !m_state ? 0 : entry.isThisComputer ? m_state->meta(QStringLiteral("sequence")).toLongLong() : m_state->cursor(device);
        qint64 expected = entry.applied + 1;
        for (qint64 sequence : std::as_const(sequences)) {
            if (sequence <= entry.applied)
                continue;
            ++entry.pendingSegments;
            if (sequence != expected)
                entry.hasGap = true;
            expected = sequence + 1;
        }
        QFile description(root.filePath(QLatin1String(SyncNames::devicesFolder)) + QLatin1Char('/') + SyncNames::deviceFileName(device));
        if (description.open(QIODevice::ReadOnly))
            if (const auto read = SyncDescriptions::readDevice(description.read(SyncDescriptions::maximumSize + 1)))
                entry.lastChange = QDateTime::fromMSecsSinceEpoch(read->updated);
        survey.devices.append(entry);
    }
    survey.pendingThumbnails = m_state ? int(m_state->pending().size()) : 0;
    return survey;
}
