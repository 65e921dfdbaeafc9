#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// A model file found by a folder scan or prepared for a file import: where it lies (the path as
// reached, symbolic links not resolved), a bookmark to it and what its status said.
struct DiscoveredFile {
    QString path;
    QString resolvedPath; // the key under which it is compared with the catalogue (PathResolver)
    QByteArray bookmarkData;
    qint64 fileSize = 0;
    std::optional<QDateTime> creationDate;
    std::optional<QDateTime> modificationDate;
};
