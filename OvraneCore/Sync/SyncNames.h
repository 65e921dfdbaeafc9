#pragma once

#include <QString>

#include <optional>

// The strict file names of the mirror's folder, `<cloud folder>/Ovrane/catalogue/`:
//   format.json                                  the format version and the catalogue's identifier
//   devices/<device>.json                        one description per computer, written by it alone
//   journal/<device>/<sequence>.seg              each computer's append-only journal
//   snapshots/<device>-<sequence>.snap           a computer's whole catalogue, for joining
//   thumbnails/<sha256>                          thumbnails by the digest of their bytes (at most 16 MiB)
// A device is 32 lowercase hexadecimal digits, a sequence 16 decimal digits. Anything else is
// not ours to read: a sync client's conflict copy or another program's file is counted, never
// read, and a name starting with a dot is a file still being written.
namespace SyncNames {

inline constexpr const char* folderName = "Ovrane/catalogue";
inline constexpr const char* formatFileName = "format.json";
inline constexpr const char* devicesFolder = "devices";
inline constexpr const char* journalFolder = "journal";
inline constexpr const char* snapshotsFolder = "snapshots";
inline constexpr const char* thumbnailsFolder = "thumbnails";
// A thumbnail is a small picture: larger files are refused before they are read.
inline constexpr qint64 maximumThumbnailSize = qint64(16) << 20;

bool isDeviceIdentifier(const QString& text);
QString newDeviceIdentifier();

QString segmentName(qint64 sequence);
std::optional<qint64> segmentSequence(const QString& fileName);
QString snapshotName(const QString& device, qint64 sequence);
struct SnapshotName {
    QString device;
    qint64 sequence = 0;
};
std::optional<SnapshotName> snapshotOf(const QString& fileName);
QString deviceFileName(const QString& device);
std::optional<QString> deviceOfFileName(const QString& fileName);
bool isThumbnailName(const QString& fileName);

// What a name that is not ours is: a sync client's copy of a file written on two computers
// at once, a file in the course of being written, or anything else.
enum class Stranger { conflictCopy, inProgress, foreign };
Stranger classify(const QString& fileName);

} // namespace SyncNames
