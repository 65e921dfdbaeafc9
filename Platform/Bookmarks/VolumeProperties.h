#pragma once

#include "Bookmarks/MountTable.h"

#include <QString>

#include <optional>

// What the system tells of the volume that holds a file: whether it is local to this machine
// (not a network share) and whether it is internal (not a removable or hot-plugged disk). A
// value is absent when the system does not say.
struct VolumeProperties {
    std::optional<bool> isLocal;
    std::optional<bool> isInternal;

    // The volume of an existing path; none when the path cannot be examined or lies on no mount.
    static std::optional<VolumeProperties> of(const QString& path, const MountTable& mounts = MountTable::system());

    // What a mount says, given whether its block device is removable (none: no block device,
    // as for memory, overlay and subvolume filesystems). A network filesystem is not local and
    // says nothing of being internal; a disk mounted where desktops mount plugged-in disks
    // (/media, /run/media) or a removable device is not internal; anything else is.
    static VolumeProperties forMount(const MountEntry& mount, std::optional<bool> deviceIsRemovable);

    // Whether the block device is removable or hangs on a USB bus (the whole disk is asked for
    // a partition); none when the system has no block device of that number.
    static std::optional<bool> isRemovableDevice(quint64 device);
};
