/*
 * Writes ZIP archives byte by byte, so that tests can ask for files an ordinary ZIP library would
 * not produce. write() makes one pass over the entries, growing the local headers with their
 * payloads and the central directory side by side, then appends the directory and the end records.
 * Nothing is validated: names, sizes and methods go out as given. The functions at the end build
 * 3MF content on top of it, with cubeObject() feeding model() and model() feeding package().
 */
#pragma once

// A small ZIP writer for the preview's reader tests: stored, deflated or other-method entries,
// a wrong checksum on demand, ZIP64 local offsets, an archive comment.
#include <QByteArray>
#include <QList>

#include <zlib.h>

#include <cstdint>
#include <optional>

namespace ZipWriter {

// An aggregate that tests fill by position, as in {"a", "x", 8, false, 10u}, so the order of the
// fields matters to them.
struct Entry {
    QByteArray name;
    QByteArray data;
    uint16_t method = 8;   // 0 stored, 8 deflated; any other number stores the bytes under that method
    bool wrongChecksum = false;
    // Goes into both the local header and the directory; the compressed size stays the real one.
    // An optional, so that a declared 0 differs from no declaration.
    std::optional<uint32_t> declaredSize = std::nullopt; // the uncompressed size written, when not the real one
};

struct Options {
    bool zip64 = false;    // every local offset through the ZIP64 block, and the ZIP64 end records
    QByteArray comment;
};

// ZIP numbers are little-endian: 0x1234 goes out as 34 12.
inline void put16(QByteArray& out, uint16_t v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

inline void put32(QByteArray& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

inline void put64(QByteArray& out, uint64_t v)
{
    put32(out, uint32_t(v));
    put32(out, uint32_t(v >> 32));
}

inline QByteArray deflateRaw(const QByteArray& data)
{
    z_stream stream{};
    // Negative window bits give a raw deflate stream, without the zlib header and trailer, which
    // is the form ZIP entries hold.
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound() covers the worst case for these settings, so the single Z_FINISH call below
    // can end the stream without a loop. It needs the initialised stream, hence the order.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    // Cuts the buffer from the worst case to the bytes really written; write() takes the
    // compressed size from it.
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

inline QByteArray write(const QList<Entry>& entries, const Options& options = {})
{
    QByteArray out;
    QByteArray directory;
    for (const Entry& entry : entries) {
        const QByteArray payload = entry.method == 8 ? deflateRaw(entry.data) : entry.data;
        // ZIP checksums cover the uncompressed bytes, whatever the method.
        uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(entry.data.constData()), uInt(entry.data.size())));
        // An exclusive or with a constant that is not zero changes the value whatever it was, so
        // the checksum is sure to be wrong.
        if (entry.wrongChecksum)
            crc ^= 0xA5A5A5A5u;
        const uint32_t size = entry.declaredSize.value_or(uint32_t(entry.data.size()));
        // Taken before the local header is appended, because the directory must point at the
        // header's first byte.
        const auto offset = uint64_t(out.size());
        // Local header. The signature comes out as "PK", 3, 4 since the low byte goes first.
        put32(out, 0x04034B50);
        put16(out, 20);
        put16(out, 0);
        put16(out, entry.method);
        put32(out, 0);
        put32(out, crc);
        put32(out, uint32_t(payload.size()));
        put32(out, size);
        put16(out, uint16_t(entry.name.size()));
        put16(out, 0);
        out.append(entry.name);
        out.append(payload);

        // The ZIP64 block may hold just the fields whose 32-bit form is all ones. Here that is the
        // offset alone, so its length is 8 and the whole block takes 2 + 2 + 8 = 12 bytes.
        QByteArray extra;
        if (options.zip64) {
            put16(extra, 0x0001);
            put16(extra, 8);
            put64(extra, offset);
        }
        put32(directory, 0x02014B50);
        put16(directory, 45);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, entry.method);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, uint32_t(payload.size()));
        put32(directory, size);
        put16(directory, uint16_t(entry.name.size()));
        put16(directory, uint16_t(extra.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        // All ones tells a reader to take the offset from the ZIP64 block instead.
        put32(directory, options.zip64 ? 0xFFFFFFFFu : uint32_t(offset));
        directory.append(entry.name);
        directory.append(extra);
    }
    // Measured before the directory is appended, like the offset of each entry.
    const auto directoryOffset = uint64_t(out.size());
    out.append(directory);
    if (options.zip64) {
        const auto record = uint64_t(out.size());
        put32(out, 0x06064B50);
        // The size of the record after this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
        put64(out, 44);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, uint64_t(entries.size()));
        put64(out, uint64_t(entries.size()));
        put64(out, uint64_t(directory.size()));
        put64(out, directoryOffset);
        // The locator, which stands right before the classic end record and leads a reader back to
        // the ZIP64 one.
        put32(out, 0x07064B50);
        put32(out, 0);
        put64(out, record);
        put32(out, 1);
    }
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    // 0xFFFF sends the reader to the ZIP64 record for the count. Without ZIP64 the count must fit
    // 16 bits.
    const uint16_t count = options.zip64 ? 0xFFFF : uint16_t(entries.size());
    put16(out, count);
    put16(out, count);
    // Stays the real size even with ZIP64, so the count and the offset are the fields redirected
    // here.
    put32(out, uint32_t(directory.size()));
    put32(out, options.zip64 ? 0xFFFFFFFFu : uint32_t(directoryOffset));
    put16(out, uint16_t(options.comment.size()));
    out.append(options.comment);
    return out;
}

// A 3MF package: the main part at 3D/3dmodel.model plus any other entries.
inline QByteArray package(const QByteArray& model, QList<Entry> others = {})
{
    // Works on its own copy of the list, so the caller's is unchanged. The model part comes first
    // and is deflated, the default method.
    others.prepend({"3D/3dmodel.model", model});
    return write(others);
}

// The XML of a model part around the given resources and build.
inline QByteArray model(const QByteArray& resources, const QByteArray& build, const QByteArray& attributes = {})
{
    // The attributes are pasted unescaped just before the closing ">" of the start tag. Text that
    // begins with ">" and ends without one can therefore slip whole elements in ahead of the
    // resources.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"millimeter\" xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\" "
        + attributes + "><resources>" + resources + "</resources><build>" + build + "</build></model>";
}

// A closed 10 mm cube (12 outward triangles) as the mesh of an object.
inline QByteArray cubeObject(const QByteArray& id, const QByteArray& extra = {})
{
    // Corners 0 to 3 lie at z = 0 and 4 to 7 above them. The winding gives outward normals: 0, 2,
    // 1 on the bottom face points down. The extra text lands inside the object's start tag.
    return "<object id=\"" + id + "\" type=\"model\"" + extra + "><mesh><vertices>"
        "<vertex x=\"0\" y=\"0\" z=\"0\"/><vertex x=\"10\" y=\"0\" z=\"0\"/><vertex x=\"10\" y=\"10\" z=\"0\"/><vertex x=\"0\" y=\"10\" z=\"0\"/>"
        "<vertex x=\"0\" y=\"0\" z=\"10\"/><vertex x=\"10\" y=\"0\" z=\"10\"/><vertex x=\"10\" y=\"10\" z=\"10\"/><vertex x=\"0\" y=\"10\" z=\"10\"/>"
        "</vertices><triangles>"
        "<triangle v1=\"0\" v2=\"2\" v3=\"1\"/><triangle v1=\"0\" v2=\"3\" v3=\"2\"/>"
        "<triangle v1=\"4\" v2=\"5\" v3=\"6\"/><triangle v1=\"4\" v2=\"6\" v3=\"7\"/>"
        "<triangle v1=\"0\" v2=\"1\" v3=\"5\"/><triangle v1=\"0\" v2=\"5\" v3=\"4\"/>"
        "<triangle v1=\"1\" v2=\"2\" v3=\"6\"/><triangle v1=\"1\" v2=\"6\" v3=\"5\"/>"
        "<triangle v1=\"2\" v2=\"3\" v3=\"7\"/><triangle v1=\"2\" v2=\"7\" v3=\"6\"/>"
        "<triangle v1=\"3\" v2=\"0\" v3=\"4\"/><triangle v1=\"3\" v2=\"4\" v3=\"7\"/>"
        "</triangles></mesh></object>";
}

} // namespace ZipWriter
