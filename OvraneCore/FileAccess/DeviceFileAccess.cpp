/*
 * Keeps, per search identifier, this device's bookmark and missing flag for model files, in memory
 * and in a property list file. The constructor loads the file; later changes go to memory first
 * and start a single-shot timer, whose writeNow() encodes the whole list at once. A pending write
 * is flushed when the application quits or the store is destroyed. A file that could not be read
 * or decoded leaves the list empty and is renamed before the first write, so its content is not
 * overwritten.
 */
#include "FileAccess/DeviceFileAccess.h"

#include "Files/AtomicFileWriter.h"
#include "Logging/Log.h"
#include "Paths/StandardPaths.h"
#include "PropertyList/PropertyList.h"
#include "Store/Object3D.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>

namespace {
constexpr const char* logCategory = "persistence";
}

QString DeviceFileAccess::defaultFileURL()
{
    return StandardPaths::dataDirectory() + QLatin1Char('/') + QLatin1String(fileName);
}

// Without a file URL the store works in memory only: nothing is loaded, and scheduleSave() and
// writeNow() return at once.
DeviceFileAccess::DeviceFileAccess(const std::optional<QString>& fileURL, QObject* parent)
    : QObject(parent), m_fileURL(fileURL)
{
    m_pendingSave.setSingleShot(true);
    m_pendingSave.setTimerType(Qt::PreciseTimer);
    connect(&m_pendingSave, &QTimer::timeout, this, &DeviceFileAccess::writeNow);
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &DeviceFileAccess::flushPendingSave);

    // A file that does not exist yet is a normal start with an empty list, so nothing has to be
    // kept aside.
    if (!m_fileURL || !QFileInfo::exists(*m_fileURL))
        return;
    QFile file(*m_fileURL);
    if (!file.open(QIODevice::ReadOnly)) {
        OVRANE_LOG_WARNING(logCategory) << "device file access list unreadable:" << file.errorString();
        m_keepAsideBeforeSave = true;
        return;
    }
    // Reading one byte past the limit bounds the memory used, yet an oversized file still arrives
    // longer than the limit instead of being cut to a length that would pass.
    const QByteArray bytes = file.read(PropertyList::maximumInputSize + 1);
    auto decoded = decode(bytes);
    if (!decoded) {
        OVRANE_LOG_WARNING(logCategory) << "device file access list invalid:" << decoded.error().detail;
        m_keepAsideBeforeSave = true;
        return;
    }
    m_entries = std::move(*decoded);
}

DeviceFileAccess::~DeviceFileAccess() { flushPendingSave(); }

std::optional<QByteArray> DeviceFileAccess::bookmarkData(const Object3D& object) const
{
    const auto entry = m_entries.constFind(object.searchIdentifier());
    // An entry may exist for its missing flag alone; the record's own bookmark then still applies.
    if (entry != m_entries.cend() && entry->bookmark)
        return entry->bookmark;
    return object.bookmarkData();
}

void DeviceFileAccess::setBookmarkData(const std::optional<QByteArray>& data, const Object3D& object)
{
    changeBookmark(object.searchIdentifier(), data, true);
}

void DeviceFileAccess::storeRefreshedBookmarkData(const std::optional<QByteArray>& data, const Object3D& object)
{
    changeBookmark(object.searchIdentifier(), data, false);
}

void DeviceFileAccess::storeRefreshedBookmarkData(const std::optional<QByteArray>& data, const QString& searchIdentifier)
{
    changeBookmark(searchIdentifier, data, false);
}

// Shared by the three bookmark setters. Only setBookmarkData() counts as a revision; a refreshed
// bookmark is stored and saved without one.
void DeviceFileAccess::changeBookmark(const QString& key, const std::optional<QByteArray>& data, bool countsAsRevision)
{
    const auto existing = m_entries.constFind(key);
    const std::optional<QByteArray> current = existing != m_entries.cend() ? existing->bookmark : std::nullopt;
    // No entry and an entry without a bookmark compare alike, so clearing a bookmark that is not
    // there creates no entry, counts no revision and schedules no save.
    if (current == data)
        return;
    // Clearing keeps the entry, because it also carries the missing flag.
    m_entries[key].bookmark = data;
    if (countsAsRevision)
        ++m_revisions[key];
    scheduleSave();
}

bool DeviceFileAccess::isMissing(const Object3D& object) const
{
    return m_entries.value(object.searchIdentifier()).isMissing;
}

QStringList DeviceFileAccess::missingSearchIdentifiers() const
{
    QStringList missing;
    for (auto entry = m_entries.cbegin(); entry != m_entries.cend(); ++entry) {
        if (entry->isMissing)
            missing.append(entry.key());
    }
    return missing;
}

bool DeviceFileAccess::setMissing(bool missing, const Object3D& object)
{
    const QString key = object.searchIdentifier();
    const auto existing = m_entries.constFind(key);
    // An absent entry counts as not missing: setting false on it changes nothing and returns
    // false, while setting true creates the entry, schedules a save and returns true.
    if (existing != m_entries.cend() ? existing->isMissing == missing : !missing)
        return false;
    m_entries[key].isMissing = missing;
    scheduleSave();
    return true;
}

// Revisions are not part of what encode() writes, so they start again from 0 with each new store.
int DeviceFileAccess::revision(const Object3D& object) const { return m_revisions.value(object.searchIdentifier(), 0); }

bool DeviceFileAccess::hasDeviceBookmark(const Object3D& object) const
{
    const auto entry = m_entries.constFind(object.searchIdentifier());
    return entry != m_entries.cend() && entry->bookmark.has_value();
}

void DeviceFileAccess::completeFileAccess(Object3DFileAccess& access, const Object3D& object)
{
    QPointer<DeviceFileAccess> store(this);
    // The key is copied now because the callback may run after the object is gone.
    const QString key = object.searchIdentifier();
    // Called on whatever thread resolves: the bookmark goes to the store on the main thread.
    // The store may be gone by then; the refreshed bookmark is then dropped.
    access.onRefreshedBookmark = [store, key](const QByteArray& bookmark) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [store, key, bookmark] {
                if (store)
                    store->storeRefreshedBookmarkData(bookmark, key);
            },
            Qt::QueuedConnection);
    };
    // True exactly when bookmarkData() would fall back on the record's own bookmark.
    access.regeneratesBookmark = !hasDeviceBookmark(object);
}

void DeviceFileAccess::flushPendingSave()
{
    // An inactive timer means nothing is waiting, so flushing at quit and again in the destructor
    // writes once.
    if (!m_pendingSave.isActive())
        return;
    m_pendingSave.stop();
    writeNow();
}

void DeviceFileAccess::scheduleSave()
{
    // A running timer is not restarted: a steady stream of changes cannot put the write off, and
    // changes made before it fires go out in the same write.
    if (!m_fileURL || m_pendingSave.isActive())
        return;
    m_pendingSave.start(saveDelayMilliseconds);
}

void DeviceFileAccess::writeNow()
{
    if (!m_fileURL)
        return;
    const QString folder = QFileInfo(*m_fileURL).absolutePath();
    StandardPaths::ensureDirectory(folder);
    if (m_keepAsideBeforeSave && QFileInfo::exists(*m_fileURL)) {
        const QString stamp = QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyyMMdd-HHmmss"));
        QString aside = *m_fileURL + QLatin1Char('.') + stamp + QStringLiteral(".illisible");
        // A second file set aside within the same second gets the stamp followed by -2, a third by
        // -3, so no earlier one is replaced.
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = *m_fileURL + QLatin1Char('.') + stamp + QLatin1Char('-') + QString::number(n) + QStringLiteral(".illisible");
        if (!QFile::rename(*m_fileURL, aside)) {
            OVRANE_LOG_WARNING(logCategory) << "the unreadable device file access list could not be kept aside; not replaced";
            emit didWrite(false);
            // The flag stays set, so the next save tries the rename again before writing anything.
            return;
        }
    }
    // Cleared before the write: the unreadable file is out of the way by now, even if the write
    // below fails.
    m_keepAsideBeforeSave = false;
    if (auto written = AtomicFileWriter::writeFile(*m_fileURL, encode(m_entries)); !written) {
        OVRANE_LOG_WARNING(logCategory) << "device file access list not written:" << written.error().description();
        emit didWrite(false);
        return;
    }
    emit didWrite(true);
}

QByteArray DeviceFileAccess::encode(const Entries& entries)
{
    PropertyListValue::Dictionary root;
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
        PropertyListValue::Dictionary item;
        if (entry->bookmark)
            item.insert(QStringLiteral("bookmark"), PropertyListValue(*entry->bookmark));
        // Written even when false, because decode() rejects an entry without it.
        item.insert(QStringLiteral("isMissing"), PropertyListValue(entry->isMissing));
        root.insert(entry.key(), PropertyListValue(std::move(item)));
    }
    return PropertyList::write(PropertyListValue(std::move(root)));
}

// All or nothing: one malformed entry fails the whole list, and the constructor then starts empty
// and keeps the file for setting aside.
Result<DeviceFileAccess::Entries, PropertyListError> DeviceFileAccess::decode(const QByteArray& bytes)
{
    auto root = PropertyList::read(bytes);
    if (!root)
        return fail(root.error());
    const auto wrongKind = [](const QString& detail) { return fail(PropertyListError{PropertyListError::Kind::wrongKind, detail}); };
    const auto* dictionary = root->as<PropertyListValue::Dictionary>();
    if (!dictionary)
        return wrongKind(QStringLiteral("root is not a dictionary"));
    Entries entries;
    for (auto item = dictionary->cbegin(); item != dictionary->cend(); ++item) {
        const auto* fields = item.value().as<PropertyListValue::Dictionary>();
        if (!fields)
            return wrongKind(QStringLiteral("entry is not a dictionary"));
        Entry entry;
        const auto missing = fields->constFind(QStringLiteral("isMissing"));
        if (missing == fields->cend() || !missing->as<bool>())
            return wrongKind(QStringLiteral("entry without isMissing"));
        entry.isMissing = *missing->as<bool>();
        const auto bookmark = fields->constFind(QStringLiteral("bookmark"));
        // A missing bookmark is valid and stays unset, but one of another type is an error.
        if (bookmark != fields->cend()) {
            if (!bookmark->as<QByteArray>())
                return wrongKind(QStringLiteral("bookmark is not data"));
            entry.bookmark = *bookmark->as<QByteArray>();
        }
        entries.insert(item.key(), std::move(entry));
    }
    return entries;
}
