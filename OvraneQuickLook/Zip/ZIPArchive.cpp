/*
 * Locates the central directory from the end of the data, steps through its headers and extracts
 * an entry by name. Listing and extraction both go through walk, which checks each header and
 * hands it to a callback. Extraction then fills in ZIP64 values, compares the sizes with the
 * limits, follows the local header to the data and checks the CRC. Problems are thrown as
 * ModelImportError, and the methods only read the shared reader and limits.
 */
#include "Zip/ZIPArchive.h"

#include "Import/ModelImportError.h"

#include <QStringDecoder>

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace OvraneQuickLook {

namespace {

// Signatures as the little-endian reader returns them: 50 4B 05 06 in the file is 0x06054B50 here.
constexpr uint32_t endRecordSignature = 0x06054B50;
constexpr uint32_t zip64LocatorSignature = 0x07064B50;
constexpr uint32_t zip64EndRecordSignature = 0x06064B50;
constexpr uint32_t centralHeaderSignature = 0x02014B50;
constexpr uint32_t localHeaderSignature = 0x04034B50;
// A 32-bit field filled with ones says that the real value stands in a ZIP64 structure.
constexpr uint32_t unknown32 = 0xFFFFFFFF;

[[noreturn]] void fail(const char* reason)
{
    throw ModelImportError::archive(QString::fromUtf8(reason));
}

} // namespace

std::optional<int64_t> ZIPArchive::findEndOfCentralDirectory() const
{
    const int64_t length = reader_.size();
    if (length < 22)
        return std::nullopt;
    // 65557 is the 22 fixed bytes of the end record plus the longest possible comment, 65535
    // bytes; shorter data is searched down to its first byte.
    const int64_t lowest = std::max<int64_t>(0, length - 65557);
    const uint8_t* bytes = reader_.data.data();
    // Going backwards, the match nearest the end wins. Starting 22 bytes before the end keeps the
    // record's fixed fields inside the data.
    for (int64_t offset = length - 22; offset >= lowest; --offset) {
        if (bytes[offset] == 0x50 && bytes[offset + 1] == 0x4B && bytes[offset + 2] == 0x05 && bytes[offset + 3] == 0x06)
            return offset;
    }
    return std::nullopt;
}

ZIPArchive::DirectoryLocation ZIPArchive::centralDirectoryLocation(int64_t endRecordOffset) const
{
    const uint16_t count = reader_.uint16(endRecordOffset + 10);
    const uint32_t offset = reader_.uint32(endRecordOffset + 16);
    // The plain record is enough unless one of the two fields is saturated; then both values come
    // from the ZIP64 record.
    if (count != 0xFFFF && offset != unknown32)
        return {count, offset};

    // The ZIP64 locator is 20 bytes long and ends where the end record begins. Its 64-bit record
    // offset lies 8 bytes in, hence the read at endRecordOffset - 12.
    const int64_t locator = endRecordOffset - 20;
    if (locator < 0 || reader_.uint32(locator) != zip64LocatorSignature)
        fail("localisateur ZIP64 absent");
    const uint64_t record = reader_.uint64(endRecordOffset - 12);
    // The comparison with the data size must come first: it keeps the cast to int64_t from turning
    // negative. A record that starts too near the end is then refused by the reader.
    if (record > static_cast<uint64_t>(reader_.size())
        || reader_.uint32(static_cast<int64_t>(record)) != zip64EndRecordSignature)
        fail("fin de répertoire ZIP64 invalide");
    const uint64_t entryCount = reader_.uint64(static_cast<int64_t>(record) + 32);
    const uint64_t directoryOffset = reader_.uint64(static_cast<int64_t>(record) + 48);
    if (entryCount > static_cast<uint64_t>(limits_.maxEntryCount) || directoryOffset > static_cast<uint64_t>(reader_.size()))
        throw ModelImportError::tooLarge();
    return {entryCount, directoryOffset};
}

// Visits entries in directory order. A bad header throws only when it is reached, so visit may
// already have run for the entries before it.
template <class Visit>
void ZIPArchive::walk(Visit&& visit) const
{
    const std::optional<int64_t> end = findEndOfCentralDirectory();
    if (!end)
        fail("répertoire ZIP absent");
    const DirectoryLocation location = centralDirectoryLocation(*end);
    // The plain 16-bit count can reach 65534, above the default limit of 10000, and has not been
    // compared with it yet.
    if (location.entryCount > static_cast<uint64_t>(limits_.maxEntryCount))
        throw ModelImportError::tooLarge();

    // Names are checked as UTF-8 in place; a stateless decoder reports any invalid sequence.
    int64_t offset = static_cast<int64_t>(location.offset);
    for (uint64_t i = 0; i < location.entryCount; ++i) {
        if (reader_.uint32(offset) != centralHeaderSignature)
            fail("entrée ZIP centrale invalide");
        reader_.uint32(offset + 42); // the whole fixed part must lie inside the data
        CentralEntry entry;
        entry.method = reader_.uint16(offset + 10);
        entry.crc = reader_.uint32(offset + 16);
        entry.compressedSize = reader_.uint32(offset + 20);
        entry.uncompressedSize = reader_.uint32(offset + 24);
        const uint16_t nameLength = reader_.uint16(offset + 28);
        const uint16_t extraLength = reader_.uint16(offset + 30);
        const uint16_t commentLength = reader_.uint16(offset + 32);
        entry.localHeaderOffset = reader_.uint32(offset + 42);
        // The name follows the 46 fixed bytes of the header, then come the extra field and the
        // comment.
        const int64_t nameStart = offset + 46;
        if (!reader_.contains(static_cast<uint64_t>(nameStart), nameLength))
            fail("nom d’entrée ZIP invalide");
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        entry.name = decoder.decode(QByteArrayView(reader_.data.data() + nameStart, nameLength));
        if (decoder.hasError())
            fail("nom d’entrée ZIP invalide");
        // The extra field is only located here; applyZip64 parses it for an entry whose data is
        // wanted.
        entry.extraStart = nameStart + nameLength;
        entry.extraLength = extraLength;
        visit(entry);
        // With a name of 10 bytes, an extra field of 28 and no comment, the header after one at
        // 100 is at 100 + 46 + 10 + 28 = 184.
        offset = nameStart + nameLength + extraLength + commentLength;
    }
}

QStringList ZIPArchive::entryNames() const
{
    QStringList names;
    walk([&](const CentralEntry& entry) { names.append(entry.name); });
    return names;
}

// Replaces each saturated field of the entry with its 64-bit value and leaves the others alone. An
// entry with a saturated field but no ZIP64 block is an error.
void ZIPArchive::applyZip64(CentralEntry& entry) const
{
    if (entry.compressedSize != unknown32 && entry.uncompressedSize != unknown32 && entry.localHeaderOffset != unknown32)
        return;
    // Find the block with header ID 1 among the extra fields.
    const int64_t end = entry.extraStart + entry.extraLength;
    int64_t position = entry.extraStart;
    int64_t blockStart = -1;
    int64_t blockEnd = -1;
    // Each block opens with a 2-byte ID and a 2-byte size, so fewer than 4 remaining bytes cannot
    // hold another one.
    while (end - position >= 4) {
        const uint16_t id = reader_.uint16(position);
        const uint16_t size = reader_.uint16(position + 2);
        if (id == 0x0001) {
            blockStart = position + 4;
            // A block size that overruns the extra field is cut at its end, so that no value is
            // taken from the bytes behind it.
            blockEnd = std::min<int64_t>(blockStart + size, end);
            break;
        }
        position += 4 + size;
    }
    if (blockStart < 0)
        fail("champ ZIP64 absent");
    // Takes the next 8 bytes of the block for a saturated field; a field that already holds its
    // value consumes nothing.
    auto next = [&](uint64_t& field) {
        if (field != unknown32)
            return;
        if (blockEnd - blockStart < 8)
            fail("champ ZIP64 tronqué");
        field = reader_.uint64(blockStart);
        blockStart += 8;
    };
    // The block holds just the saturated fields, in this fixed order, so the calls must not be
    // rearranged. If only the local header offset is saturated, its value is the first 8 bytes of
    // the block.
    next(entry.uncompressedSize);
    next(entry.compressedSize);
    next(entry.localHeaderOffset);
}

std::optional<QByteArray> ZIPArchive::entryData(const QString& name) const
{
    std::optional<QByteArray> found;
    uint64_t total = 0;
    walk([&](const CentralEntry& header) {
        if (header.name != name)
            return;
        // The callback gets a const header, and ZIP64 values may have to be written into it, hence
        // the copy.
        CentralEntry entry = header;
        applyZip64(entry);
        const uint64_t size = static_cast<uint64_t>(reader_.size());
        // These checks precede readLocalEntry, so an entry over the limits is never inflated. The
        // total adds up all entries of this name: with the default of 512 MiB, two of 200 MiB
        // leave 112, and a third is refused. The min keeps the subtraction from wrapping below
        // zero.
        if (entry.uncompressedSize > static_cast<uint64_t>(limits_.maxModelBytes) || entry.compressedSize > size
            || entry.localHeaderOffset > size
            || entry.uncompressedSize > static_cast<uint64_t>(limits_.maxTotalBytes) - std::min<uint64_t>(total, limits_.maxTotalBytes))
            throw ModelImportError::tooLarge();
        total += entry.uncompressedSize;
        found = readLocalEntry(entry);
    });
    return found;
}

// Method, sizes and checksum come from the central header. The local header gives only the lengths
// of its own name and extra field, which may differ from the central ones.
QByteArray ZIPArchive::readLocalEntry(const CentralEntry& entry) const
{
    const auto local = static_cast<int64_t>(entry.localHeaderOffset);
    if (reader_.uint32(local) != localHeaderSignature)
        fail("entrée ZIP locale invalide");
    const uint16_t nameLength = reader_.uint16(local + 26);
    const uint16_t extraLength = reader_.uint16(local + 28);
    const uint64_t start = static_cast<uint64_t>(local) + 30 + nameLength + extraLength;
    // subspan requires a range inside the data, so this check has to come before it.
    if (!reader_.contains(start, entry.compressedSize))
        fail("données ZIP tronquées");
    const std::span<const uint8_t> compressed = reader_.data.subspan(start, entry.compressedSize);

    QByteArray bytes;
    if (entry.method == 0) {
        bytes = QByteArray(reinterpret_cast<const char*>(compressed.data()), static_cast<qsizetype>(compressed.size()));
    } else if (entry.method == 8) {
        bytes = inflateRaw(compressed, entry.uncompressedSize);
    } else {
        throw ModelImportError::archive(QStringLiteral("méthode de compression ZIP non prise en charge (%1)").arg(entry.method));
    }
    // A damaged entry never reaches the parser as if it were whole.
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* p = reinterpret_cast<const Bytef*>(bytes.constData());
    for (qsizetype left = bytes.size(); left > 0;) {
        // zlib counts lengths in uInt, so larger data is fed to the checksum in pieces.
        const auto chunk = static_cast<uInt>(std::min<qsizetype>(left, std::numeric_limits<uInt>::max()));
        crc = crc32(crc, p, chunk);
        p += chunk;
        left -= chunk;
    }
    // An entry declared empty yields no bytes whatever it holds, so its checksum is not asked.
    if (!bytes.isEmpty() && crc != entry.crc)
        fail("somme de contrôle ZIP incorrecte");
    return bytes;
}

// Inflates until the stream ends, the declared size is reached or a call makes no progress, then
// accepts only exactly the declared number of bytes.
QByteArray inflateRaw(std::span<const uint8_t> compressed, uint64_t uncompressedSize)
{
    if (uncompressedSize < 1)
        return {};
    z_stream stream{};
    // Negative window bits make zlib expect raw DEFLATE data, here with a window of 2^15 bytes.
    if (inflateInit2(&stream, -15) != Z_OK)
        fail("décompression ZIP impossible");
    // Releases the zlib state on every way out, including when fail throws. It is set up only
    // after inflateInit2 has succeeded.
    struct End {
        z_stream* stream;
        ~End() { inflateEnd(stream); }
    } end{&stream};

    QByteArray output;
    output.resize(static_cast<qsizetype>(std::min<uint64_t>(uncompressedSize, 1 << 16)));
    uint64_t produced = 0;
    const uint8_t* input = compressed.data();
    uint64_t inputLeft = compressed.size();
    int status = Z_OK;
    while (true) {
        // A full buffer doubles up to the declared size: 200000 bytes are reached through 65536,
        // 131072 and 200000.
        if (produced == static_cast<uint64_t>(output.size())) {
            if (produced == uncompressedSize)
                break;
            output.resize(static_cast<qsizetype>(std::min<uint64_t>(uncompressedSize, produced * 2)));
        }
        // The pointers are set anew on each turn because resize may have moved the buffer; the
        // counts are capped to what uInt holds.
        stream.next_out = reinterpret_cast<Bytef*>(output.data() + produced);
        stream.avail_out = static_cast<uInt>(std::min<uint64_t>(output.size() - produced, std::numeric_limits<uInt>::max()));
        stream.next_in = const_cast<Bytef*>(input);
        stream.avail_in = static_cast<uInt>(std::min<uint64_t>(inputLeft, std::numeric_limits<uInt>::max()));
        const uInt inBefore = stream.avail_in;
        const uInt outBefore = stream.avail_out;
        status = inflate(&stream, Z_NO_FLUSH);
        input += inBefore - stream.avail_in;
        inputLeft -= inBefore - stream.avail_in;
        produced += outBefore - stream.avail_out;
        if (status == Z_STREAM_END)
            break;
        // Z_BUF_ERROR only means that this call could not go on, which the progress test below
        // settles.
        if (status != Z_OK && status != Z_BUF_ERROR)
            fail("décompression ZIP impossible");
        if (outBefore == stream.avail_out && inBefore == stream.avail_in)
            break; // no progress: the stream is cut short
    }
    if (produced != uncompressedSize)
        fail("décompression ZIP impossible");
    if (status != Z_STREAM_END) {
        // The buffer is full: the stream must not hold more than was declared.
        unsigned char extra = 0;
        stream.next_out = &extra;
        stream.avail_out = 1;
        stream.next_in = const_cast<Bytef*>(input);
        stream.avail_in = static_cast<uInt>(std::min<uint64_t>(inputLeft, std::numeric_limits<uInt>::max()));
        // Only the spare byte matters, not the status: a stream with nothing but its end marker
        // left writes nothing and passes.
        inflate(&stream, Z_NO_FLUSH);
        if (stream.avail_out == 0)
            fail("décompression ZIP impossible");
    }
    return output;
}

} // namespace OvraneQuickLook
