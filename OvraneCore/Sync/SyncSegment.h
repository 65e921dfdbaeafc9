#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One change of the catalogue as it travels between computers. A `fields` entry sets
// attribute and to-one values of the object named by its sync identifier (creating the
// object when it is new); `addMember`/`removeMember` change one element of a set (a
// library's members, an object's tags); `deletion` removes the object (a tombstone). Every
// entry carries the hybrid-logical-clock time of its change; a field may carry a version of
// its own (a snapshot or the re-export of an object an edit kept alive), else it has the
// entry's time and computer (the writing computer's unless the entry names another).
struct SyncEntry {
    enum class Kind { fields, addMember, removeMember, deletion };

    struct Version {
        qint64 clock = 0;
        QString device;
        friend bool operator==(const Version&, const Version&) = default;
    };

    Kind kind = Kind::fields;
    QString entity;
    QString identifier;
    qint64 clock = 0;
    QString device;                     // the entry's own computer, when not the writer's
    QJsonObject fields;                 // property name -> encoded value (fields)
    QHash<QString, Version> versions;   // fields with a version of their own
    QString property;                   // the set (addMember, removeMember)
    QString member;                     // the element: a sync identifier or a text

    QByteArray encoded() const;
    // None when the line is not a well-formed entry.
    static std::optional<SyncEntry> decode(QByteArrayView line);
};

// The file of a run of entries: a header line naming what it is, one entry per line, and a
// trailer with the count of entries and the SHA-256 of every byte before it. A segment is
// written once under a temporary name and renamed, never rewritten; a reader accepts it only
// whole, so a file the sync client is still copying, or one cut short, is never half applied.
//
//   OVRANE-JOURNAL 1 <device> <sequence>          (a journal segment)
//   OVRANE-SNAPSHOT 1 <device> <sequence>         (a snapshot; its second line is a JSON
//                                                  object of the cursors it includes)
//   {entry}
//   END <count> <sha256 hex>
namespace SyncSegment {

inline constexpr int formatVersion = 1;
// Larger files are refused before they are read.
inline constexpr qint64 maximumSize = qint64(512) << 20;

enum class Type { journal, snapshot };

struct Contents {
    Type type = Type::journal;
    QString device;
    qint64 sequence = 0;
    QHash<QString, qint64> cursors; // snapshots: the last sequence included per computer
    QList<SyncEntry> entries;
};

enum class ReadFault {
    incomplete, // no trailer yet: still being written or copied
    corrupt,    // a trailer that does not match, a bad header or entry
    newer,      // a header of a later format
};

QByteArray write(const Contents& contents);
// Reads a whole file's bytes; the fault when they are not one whole segment of ours.
struct ReadResult {
    std::optional<Contents> contents;
    ReadFault fault = ReadFault::corrupt;
};
ReadResult read(QByteArrayView bytes);
// Whether the bytes end with a trailer whose digest matches them, without decoding the entries
// (a writer looking over its own journal).
bool isWhole(QByteArrayView bytes);

} // namespace SyncSegment
