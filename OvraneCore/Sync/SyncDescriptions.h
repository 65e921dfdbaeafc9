#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>

// The two small JSON files of the mirror's folder besides the journals. Readers refuse any
// file that is not exactly what they expect (missing or mistyped members, an identifier that
// is not one, a file over 1 MiB) and answer nothing rather than a guess.
namespace SyncDescriptions {

inline constexpr qint64 maximumSize = 1 << 20;

// format.json: written once by the first computer (again only when two catalogues met in
// the folder and this one is kept).
struct Format {
    int format = 1;
    QString catalogue; // 32 hexadecimal digits
    qint64 created = 0; // ms since the epoch when the catalogue was started; 0 when unknown
                        // (a file written before it was kept)
};
QByteArray write(const Format& format);
std::optional<Format> readFormat(QByteArrayView bytes);

// devices/<device>.json: what one computer has written and read.
struct Device {
    QString device;
    qint64 lastSequence = 0;           // its journal's last closed segment
    QHash<QString, qint64> cursors;    // the last segment it applied of every other computer
    qint64 updated = 0;                // milliseconds since the epoch of its last change
    QString catalogue;                 // the catalogue it belongs to (empty: not said)
};
QByteArray write(const Device& device);
std::optional<Device> readDevice(QByteArrayView bytes);

} // namespace SyncDescriptions
