#pragma once

#include "Core/Result.h"
#include "Sync/MirrorNotice.h"
#include "Sync/MirrorOptions.h"
#include "Sync/SyncError.h"
#include "Sync/SyncSegment.h"

#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class MirrorExport;
class MirrorFolder;
class MirrorStore;
class Record;

// The road in: each other computer's segments after its cursor, in order, one store
// transaction per few hundred entries; a long run of them (a computer joining, its other's
// whole journal waiting) goes to the bulk road when one is given, which builds the objects new
// here in one transaction. The newer field version wins, sets merge element by
// element, an edit newer than a deletion keeps the object (and sends it whole again through
// the export). A missing, unfinished or damaged segment stops that computer until it
// resolves; nothing is ever skipped. A gap its writer never heals (bounds in MirrorOptions) is
// said as lost, no longer as on its way. A batch deleting many objects takes a protective copy
// first. Used on the mirror's thread.
class MirrorImport {
public:
    struct Outcome {
        int segments = 0;
        int entries = 0;
        int deletions = 0;
        std::optional<SyncError> fault;      // the first device that stopped, when one did
        bool changed() const { return entries > 0; }
    };

    MirrorImport(MirrorStore& store, const MirrorFolder& folder, MirrorExport& exporter, const MirrorOptions& options)
        : m_store(store), m_folder(folder), m_export(exporter), m_options(options)
    {
    }

    // The segments of one other computer after its cursor; a snapshot of the folder bridges
    // segments pruned after it took them in.
    Result<void, SyncError> importDevice(const QString& device, Outcome& outcome);
    // Takes a run of one computer's consecutive segments (joined into one journal contents,
    // its sequence the last one's) and answers how it went, or nothing when it does not take
    // it (the run is then applied segment by segment). `known` holds every object the state
    // knows anything of; the road keeps it so for what it applies.
    using BulkRoad = std::function<std::optional<Result<void, SyncError>>(const SyncSegment::Contents& run, Outcome& outcome,
                                                                          QSet<QString>& known)>;
    void setBulkRoad(BulkRoad road) { m_bulkRoad = std::move(road); }
    // Every object and set element the entries name, into `known`.
    static void noteKnown(const QList<SyncEntry>& entries, QSet<QString>& known);
    // The newest snapshot of the folder that reads whole and that `accepts` takes.
    std::optional<SyncSegment::Contents> newestSnapshot(const std::function<bool(const SyncSegment::Contents&)>& accepts) const;
    // What the road did by itself since the last call, for the user.
    QList<MirrorNotice> takeNotices() { return std::exchange(m_notices, {}); }
    // Thumbnails whose bytes have arrived since their entry.
    void applyArrivedThumbnails();
    // Links and set elements that named an object not there yet, applied again at the end of
    // a segment.
    struct LaterLink {
        QString object;
        int property = -1;
        QString target;
    };
    struct LaterTargets {
        QList<LaterLink> links;
        QSet<std::pair<QString, QString>> sets; // (object, set)
    };
    // One segment or snapshot, entry by entry; `later` those an earlier part of the same
    // snapshot left.
    Result<void, SyncError> applyContents(const SyncSegment::Contents& contents, bool snapshot, Outcome& outcome,
                                          LaterTargets later = {});

    // A field's value as a segment carries it (a link by sync identifier, a thumbnail by digest).
    Result<void, SyncError> applyField(Record* record, int property, const QJsonValue& value, const QString& object);
    // Every computer a snapshot includes is applied up to where it says.
    void takeSnapshotCursors(const SyncSegment::Contents& contents);

private:
    // The fault of a gap before segment `next` that no snapshot bridges: still on its way, or
    // lost for good once its writer went on without healing it or it stood too long.
    SyncError gapFault(const QString& device, qint64 next);
    // Segment `sequence` of the device when it reads whole and is the one its name says.
    std::optional<SyncSegment::Contents> readSegment(const QString& device, qint64 sequence) const;
    // The run from `first` (read already) through the next segments present, up to a bound of
    // entries, on the bulk road or segment by segment.
    Result<void, SyncError> applyRun(SyncSegment::Contents first, const QSet<qint64>& present, Outcome& outcome,
                                     std::optional<QSet<QString>>& known);
    void forgetGap(const QString& device);
    Result<void, SyncError> applyEntry(const SyncEntry& entry, const QString& device, QList<SyncEntry>& reexports);
    // The objects whose deletion in the batch an edit made here since keeps, with what they
    // own (their print records and project items, which a deletion takes with them).
    Result<QSet<QString>, SyncError> keptFromDeletion(const SyncSegment::Contents& contents);
    // The newest user's edit of the object (derived values left out).
    std::optional<SyncEntry::Version> newestEdit(const QString& object);
    Result<void, SyncError> applyMembers(Record* record, const QString& object, const QString& field);
    // Links and set elements naming an object a later entry of the same segment brings.
    Result<void, SyncError> resolveLaterTargets();

    MirrorStore& m_store;
    const MirrorFolder& m_folder;
    MirrorExport& m_export;
    const MirrorOptions& m_options;
    QList<LaterLink> m_laterLinks;
    QSet<std::pair<QString, QString>> m_laterSets; // (object, set)
    QSet<QString> m_kept; // of the batch being applied
    QList<MirrorNotice> m_notices;
    BulkRoad m_bulkRoad;
};
