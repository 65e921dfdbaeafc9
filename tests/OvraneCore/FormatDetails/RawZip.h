/*
 * Assembles a ZIP archive in memory from a list of entries, with fields that let the directory
 * contradict the data. A caller fills the fields and calls build(), which writes the local
 * entries, then the central directory, then the end record. The offsets noted in the first pass
 * feed the second, and the directory's measured position and size feed the third. Nothing checks
 * the fields against each other.
 */
#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

// Builds ZIP archives byte by byte (stored entries), so tests can write the odd archives a
// real writer never makes: long comments, ZIP64 placeholders, directories that lie.
struct RawZip {
    struct Entry {
        QByteArray name;
        QByteArray data;
        std::int64_t declaredSize = -1; // -1: the data's size
    };

    std::vector<Entry> entries;
    QByteArray comment;
    int declaredTotal = -1;            // -1: the number of entries
    std::int64_t directoryOffset = -1; // -1: the real offset

    // Lowest byte first, as ZIP requires: 0x1234 becomes 34 12. Bits above the sixteenth are
    // dropped.
    static void put16(QByteArray& out, std::uint32_t value)
    {
        out.append(char(value & 0xFF)).append(char((value >> 8) & 0xFF));
    }
    static void put32(QByteArray& out, std::uint32_t value)
    {
        put16(out, value & 0xFFFF);
        put16(out, value >> 16);
    }

    // Leaves the fields untouched, so it can be called again after changing one. Without entries
    // the result is the 22-byte end record plus the comment.
    QByteArray build() const
    {
        QByteArray out;
        std::vector<std::uint32_t> offsets;
        for (const Entry& entry : entries) {
            // Taken before the header is written, since the directory must point at the header and
            // not at the data.
            offsets.push_back(std::uint32_t(out.size()));
            put32(out, 0x04034B50);
            put16(out, 20), put16(out, 0), put16(out, 0), put16(out, 0), put16(out, 0);
            // The checksum stays 0, so a reader that verifies it would refuse the entry. The sizes
            // here are the real ones even when declaredSize is set.
            put32(out, 0), put32(out, std::uint32_t(entry.data.size())), put32(out, std::uint32_t(entry.data.size()));
            put16(out, std::uint32_t(entry.name.size())), put16(out, 0);
            out.append(entry.name).append(entry.data);
        }
        const std::uint32_t directory = std::uint32_t(out.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Entry& entry = entries[i];
            // Only the directory record lies. A declaredSize of 4294967295 gives the four FF bytes
            // of a ZIP64 placeholder.
            const std::uint32_t size = entry.declaredSize < 0 ? std::uint32_t(entry.data.size()) : std::uint32_t(entry.declaredSize);
            put32(out, 0x02014B50);
            put16(out, 20), put16(out, 20), put16(out, 0), put16(out, 0), put16(out, 0), put16(out, 0);
            put32(out, 0), put32(out, size), put32(out, size);
            // The 4 and 3 are the lengths of the extra field and entry comment appended below, and
            // must change with them. A reader that skips only the name misses the next record: for
            // a 5-byte name, records are 46 + 5 + 7 = 58 bytes apart.
            put16(out, std::uint32_t(entry.name.size())), put16(out, 4), put16(out, 3);
            put16(out, 0), put16(out, 0), put32(out, 0), put32(out, offsets[i]);
            out.append(entry.name).append("XXXX").append("abc");
        }
        const std::uint32_t directorySize = std::uint32_t(out.size()) - directory;
        const std::uint32_t total = declaredTotal < 0 ? std::uint32_t(entries.size()) : std::uint32_t(declaredTotal);
        put32(out, 0x06054B50);
        put16(out, 0), put16(out, 0), put16(out, total), put16(out, total);
        put32(out, directorySize);
        put32(out, directoryOffset < 0 ? directory : std::uint32_t(directoryOffset));
        // The length field has 16 bits, so a comment must stay within 65535 bytes to be described
        // correctly.
        put16(out, std::uint32_t(comment.size()));
        out.append(comment);
        return out;
    }
};
