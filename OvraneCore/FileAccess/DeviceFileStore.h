#pragma once

#include "Store/Object3DFileAccess.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

class Object3D;

// Per machine, for each catalogue object: the bookmark this machine made to its file and
// whether this machine found the file missing. Everything runs on the main thread.
class DeviceFileStore {
public:
    virtual ~DeviceFileStore() = default;

    // This machine's bookmark, else the record's own.
    virtual std::optional<QByteArray> bookmarkData(const Object3D& object) const = 0;
    virtual void setBookmarkData(const std::optional<QByteArray>& data, const Object3D& object) = 0;
    // A bookmark made again for the same file because the old one was stale.
    virtual void storeRefreshedBookmarkData(const std::optional<QByteArray>& data, const Object3D& object) = 0;
    virtual bool isMissing(const Object3D& object) const = 0;
    // The search identifiers of the objects found missing, each once (a few, where the catalogue
    // has many).
    virtual QStringList missingSearchIdentifiers() const = 0;
    // Whether anything changed.
    virtual bool setMissing(bool missing, const Object3D& object) = 0;

    // How to reach the object's file on this machine: the cloud folder's bookmark of an object
    // stored there (never replaced by this store); otherwise this machine's bookmark, which a
    // DeviceFileAccess refreshes through the returned value's onRefreshedBookmark.
    Object3DFileAccess fileAccess(const Object3D& object);

protected:
    // What a DeviceFileAccess adds to the value; nothing for other stores.
    virtual void completeFileAccess(Object3DFileAccess& access, const Object3D& object);
};
