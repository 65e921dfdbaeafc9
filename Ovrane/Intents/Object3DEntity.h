#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

class DeviceFileStore;
class Object3D;

// A read-only snapshot of one catalogue object as the command line and the desktop's search
// see it, identified by the object's searchIdentifier. Taken on the GUI thread; it does not
// follow later edits.
struct Object3DEntity {
    QString id;
    QString name;
    QString formatDisplayName;
    QString sourceFolderName;
    QString material;
    QString printerName;
    QStringList tags;
    qint64 rating = 0;
    // This machine's missing mark of the object's file (false when it has no entry).
    bool isMissing = false;

    static Object3DEntity of(const Object3D& object, const DeviceFileStore& deviceFiles);

    // The fields under their names above.
    QJsonObject toJson() const;

    bool operator==(const Object3DEntity&) const = default;
};
