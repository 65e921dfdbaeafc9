#pragma once

#include "Core/Result.h"
#include "FileAccess/DeviceFileStore.h"
#include "PropertyList/PropertyListError.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

// The device file store of this machine, kept in memory and written as an XML property list
// ("DeviceFileAccess.plist" in the data folder) one second after the first change that follows
// the previous write; later changes ride along and do not postpone it. The root dictionary maps
// each object's searchIdentifier to {"bookmark": data (optional), "isMissing": Boolean}.
//
// A file that cannot be read is kept aside (renamed "<name>.<yyyyMMdd-HHmmss>.illisible")
// before the first save replaces it, so one bad entry never silently wipes every bookmark. A
// pending write is made at once when the store is destroyed or the application quits. A failed
// write is logged and tried again at the next change.
class DeviceFileAccess : public QObject, public DeviceFileStore {
    Q_OBJECT

public:
    struct Entry {
        std::optional<QByteArray> bookmark;
        bool isMissing = false;
        bool operator==(const Entry&) const = default;
    };
    using Entries = QMap<QString, Entry>;

    static constexpr int saveDelayMilliseconds = 1000;
    static constexpr const char* fileName = "DeviceFileAccess.plist";

    // The file in the data folder.
    static QString defaultFileURL();

    // Reads the file when there is one; no path means memory only (never written).
    explicit DeviceFileAccess(const std::optional<QString>& fileURL = defaultFileURL(), QObject* parent = nullptr);
    ~DeviceFileAccess() override;

    std::optional<QByteArray> bookmarkData(const Object3D& object) const override;
    void setBookmarkData(const std::optional<QByteArray>& data, const Object3D& object) override;
    void storeRefreshedBookmarkData(const std::optional<QByteArray>& data, const Object3D& object) override;
    bool isMissing(const Object3D& object) const override;
    QStringList missingSearchIdentifiers() const override;
    bool setMissing(bool missing, const Object3D& object) override;

    // How many times this process replaced the object's bookmark (0 when never).
    int revision(const Object3D& object) const;
    bool hasDeviceBookmark(const Object3D& object) const;
    void storeRefreshedBookmarkData(const std::optional<QByteArray>& data, const QString& searchIdentifier);
    // Writes a scheduled save at once; nothing when none is scheduled.
    void flushPendingSave();

    const std::optional<QString>& fileURL() const { return m_fileURL; }
    const Entries& entries() const { return m_entries; }
    bool hasPendingSave() const { return m_pendingSave.isActive(); }

    // The file's format.
    static QByteArray encode(const Entries& entries);
    static Result<Entries, PropertyListError> decode(const QByteArray& bytes);

signals:
    // After each write attempt (tests and diagnostics).
    void didWrite(bool succeeded);

protected:
    void completeFileAccess(Object3DFileAccess& access, const Object3D& object) override;

private:
    void changeBookmark(const QString& key, const std::optional<QByteArray>& data, bool countsAsRevision);
    void scheduleSave();
    void writeNow();

    Entries m_entries;
    QHash<QString, int> m_revisions;
    std::optional<QString> m_fileURL;
    QTimer m_pendingSave;
    bool m_keepAsideBeforeSave = false;
};
