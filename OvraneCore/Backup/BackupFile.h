#pragma once

#include "Backup/BackupReason.h"

#include <QDateTime>
#include <QUrl>

#include <optional>

// One backup manifest file of a directory, as its name describes it:
// "ovrane-" + the time as yyyyMMdd-HHmmss in UTC + "-" + the reason + ".json".
struct BackupFile {
    QUrl url;
    QDateTime createdAt; // whole seconds for a listed file; exact for the file just written
    BackupReason reason = BackupReason::manual;
    qint64 byteCount = 0; // the manifest's size (blobs not counted)

    // The file name, which identifies the item in lists.
    QString id() const { return url.fileName(); }
    QString path() const { return url.toLocalFile(); }

    static QString fileName(const QDateTime& date, BackupReason reason);
    // Nil when the URL's last component is no backup file name.
    static std::optional<BackupFile> fromURL(const QUrl& url, qint64 byteCount);

    bool operator==(const BackupFile&) const = default;
};
