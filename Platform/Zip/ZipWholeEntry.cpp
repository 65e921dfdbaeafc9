/*
 * Reads one libzip entry whole into memory, or returns nothing so the caller can fall back to
 * streaming. The entry's declared values are vetted before any buffer is allocated; stored data
 * then comes straight through libzip, while deflated data is fetched raw and inflated by
 * libdeflate.
 */
#include "Zip/ZipWholeEntry.h"

#include <libdeflate.h>
#include <zip.h>

#include <limits>
#include <memory>

namespace ZipWholeEntry {
namespace {

using File = std::unique_ptr<zip_file_t, decltype(&zip_fclose)>;

// Reads exactly size bytes of the open entry into out, and makes sure nothing follows.
bool readExactly(zip_file_t* file, char* out, std::uint64_t size)
{
    std::uint64_t done = 0;
    while (done < size) {
        const zip_int64_t got = zip_fread(file, out + done, size - done);
        if (got <= 0)
            return false;
        done += std::uint64_t(got);
    }
    char extra;
    // Must return 0: 1 means more data than declared, and a negative value an error. Reading up to
    // the end is also what brings out a CRC mismatch in a stored entry.
    return zip_fread(file, &extra, 1) == 0;
}

} // namespace

std::optional<QByteArray> read(zip* archive, std::uint64_t index, std::uint64_t maxBytes)
{
    zip_stat_t status;
    zip_stat_init(&status);
    if (zip_stat_index(archive, index, 0, &status) != 0)
        return std::nullopt;
    constexpr zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC
        | ZIP_STAT_ENCRYPTION_METHOD;
    // A field may be used only if its bit in valid is set.
    if ((status.valid & needed) != needed || status.encryption_method != ZIP_EM_NONE || status.size > maxBytes
        || status.size > std::uint64_t(std::numeric_limits<qsizetype>::max()))
        return std::nullopt;
    const auto size = qsizetype(status.size);

    if (status.comp_method == ZIP_CM_STORE) {
        // libzip checks the CRC when the entry has been read to its end.
        const File file(zip_fopen_index(archive, index, 0), &zip_fclose);
        QByteArray bytes(size, Qt::Uninitialized);
        if (!file || !readExactly(file.get(), bytes.data(), status.size))
            return std::nullopt;
        return bytes;
    }
    if (status.comp_method != ZIP_CM_DEFLATE)
        return std::nullopt;
    // A deflate stream is never much longer than its data: anything else is not read whole.
    if (status.comp_size > status.size + status.size / 8 + 1024)
        return std::nullopt;
    // With this flag libzip hands over the bytes without inflating them, hence the explicit CRC
    // check at the end.
    const File raw(zip_fopen_index(archive, index, ZIP_FL_COMPRESSED), &zip_fclose);
    if (!raw)
        return std::nullopt;
    std::unique_ptr<char[]> compressed(new char[status.comp_size]);
    if (!readExactly(raw.get(), compressed.get(), status.comp_size))
        return std::nullopt;

    const std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> decompressor(
        libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    if (!decompressor)
        return std::nullopt;
    QByteArray bytes(size, Qt::Uninitialized);
    std::size_t written = 0;
    // Given a place for the written count, libdeflate reports success even when the output is
    // short, so the count is compared too.
    if (libdeflate_deflate_decompress(decompressor.get(), compressed.get(), status.comp_size, bytes.data(), status.size,
                                      &written) != LIBDEFLATE_SUCCESS
        || written != status.size)
        return std::nullopt;
    if (libdeflate_crc32(0, bytes.constData(), status.size) != status.crc)
        return std::nullopt;
    return bytes;
}

} // namespace ZipWholeEntry
