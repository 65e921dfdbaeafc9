#pragma once

#include <QString>
#include <QStringList>

// One exported library in a manifest: its name and the file names, in `Files`, of its objects
// in the library's order.
struct ManifestLibrary {
    QString name;
    QStringList objectFileNames;

    bool operator==(const ManifestLibrary&) const = default;
};
