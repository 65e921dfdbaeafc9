#pragma once

#include "Sync/SyncError.h"

#include <QDateTime>
#include <QMetaType>
#include <QUuid>

#include <optional>

// One piece of the mirror's work as the sync monitor hears of it: sent when it starts (no end
// date) and again, with the same identifier, when it ends.
struct MirrorEvent {
    enum class Kind { setup, import, exportChanges };

    QUuid id;
    Kind kind = Kind::setup;
    QDateTime startDate;
    std::optional<QDateTime> endDate;
    bool succeeded = false;
    std::optional<SyncError> error;
};

Q_DECLARE_METATYPE(MirrorEvent)
