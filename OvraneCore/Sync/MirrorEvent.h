#pragma once

#include "Sync/SyncError.h"

#include <QDateTime>
#include <QMetaType>
#include <QUuid>

#include <optional>

// One piece of the mirror's work as the sync monitor hears of it: sent when it starts (no end
// date), again while other computers' changes land in the catalogue (the same identifier, no
// end date, more received), and when it ends. A set-up's join and an import say what they
// saved into the catalogue: the objects received (added, changed or deleted) and whether
// records that may duplicate others came (new tags, libraries, objects, printer profiles or
// spools, or a new identifier or tag name).
struct MirrorEvent {
    enum class Kind { setup, import, exportChanges };

    QUuid id;
    Kind kind = Kind::setup;
    QDateTime startDate;
    std::optional<QDateTime> endDate;
    bool succeeded = false;
    std::optional<SyncError> error;
    qint64 receivedObjects = 0;
    qint64 receivedRecords = 0;
    bool mayHoldDuplicates = false;
};

Q_DECLARE_METATYPE(MirrorEvent)
