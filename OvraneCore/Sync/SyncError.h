#pragma once

#include "Core/UserFacingError.h"

#include <QString>

// Why the catalogue mirror could not set up, import or export. Each kind says whether it is
// transient (it resolves by itself once the sync client has carried the missing files or the
// user frees the disk: the mirror retries it at its next scan) or stops the mirror until the
// user acts. `device` names the other computer's journal the fault is in, when there is one;
// `detail` is the system's own words (an errno text, an SQLite message).
struct SyncError {
    enum class Kind {
        folderMissing = 1,     // the cloud folder is gone (disk unmounted, folder removed)
        folderNotWritable,     // the cloud folder refuses our writes
        diskFull,              // no space left while writing a segment or the local state
        segmentArriving,       // a segment without its trailer: the sync client is still writing it
        journalGap,            // a segment is missing before later ones of the same computer
        segmentUnreadable,     // a complete segment whose trailer does not match its entries
        newerFormat,           // the folder was written by a newer version of the application
        catalogueChanged,      // the folder now holds another catalogue than the one we joined
        journalReset,          // our own journal vanished from the folder
        store,                 // the catalogue store or the local sync state refused a change
        foreignItem,           // a link, FIFO or device (or a folder) where a file or folder of ours belongs
        interrupted,           // stopped between two batches because the application quits
        journalLost,           // a gap its writer never heals: that computer's later changes wait
    };

    static constexpr const char* domain = "ovrane.mirror";

    Kind kind = Kind::store;
    QString device;
    QString detail;

    int code() const { return int(kind); }
    // Resolves by itself: retried at the next scan, never skipped.
    bool isTransient() const;
    QString description() const;
    bool isCancellation() const { return kind == Kind::interrupted; }
};

static_assert(UserFacingError<SyncError>);
