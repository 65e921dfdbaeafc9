#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// What the mirror's folder holds as this computer sees it, for the diagnostic: whether the
// folder serves, every other computer's journal (its last segment here, what this computer
// has applied of it, what waits, whether a segment is missing before later ones, when that
// computer last wrote), and the files nobody reads (sync clients' conflict copies, strangers'
// files) and the thumbnails whose bytes have not arrived.
struct SyncFolderSurvey {
    enum class FolderState { available, missing, notWritable, stopped };

    struct Device {
        QString device;
        bool isThisComputer = false;
        qint64 lastSequence = 0;  // the newest segment in the folder
        qint64 applied = 0;       // what this computer has applied (its own: what it wrote)
        int pendingSegments = 0;  // segments here after what was applied
        bool hasGap = false;      // a segment missing before later ones
        std::optional<QDateTime> lastChange;
    };

    FolderState folderState = FolderState::missing;
    QList<Device> devices;
    int conflictCopies = 0;
    int unknownFiles = 0;
    int pendingThumbnails = 0;
};

Q_DECLARE_METATYPE(SyncFolderSurvey)
