/*
 * Assembles little-endian integers byte by byte, so neither the host's byte order nor the
 * alignment of an offset matters. Each read first passes a shared bounds check that throws before
 * a byte is touched.
 */
#include "Zip/DataReader.h"

#include "Import/ModelImportError.h"

namespace OvraneQuickLook {

namespace {

const uint8_t* at(const DataReader& reader, int64_t offset, int64_t width)
{
    // A negative offset is turned away before the cast to unsigned.
    if (offset < 0 || !reader.contains(static_cast<uint64_t>(offset), static_cast<uint64_t>(width)))
        throw ModelImportError::invalidFile(QStringLiteral("lecture hors limites"));
    return reader.data.data() + offset;
}

} // namespace

uint16_t DataReader::uint16(int64_t offset) const
{
    const uint8_t* p = at(*this, offset, 2);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t DataReader::uint32(int64_t offset) const
{
    const uint8_t* p = at(*this, offset, 4);
    // The bytes 50 4B 03 04 read as 0x04034B50.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
        | (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t DataReader::uint64(int64_t offset) const
{
    const uint64_t low = uint32(offset);
    const uint64_t high = uint32(offset + 4);
    return low | (high << 32);
}

} // namespace OvraneQuickLook
