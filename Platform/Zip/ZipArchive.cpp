/*
 * Opens a ZIP file, keeps one descriptor and the list of directory entries, and extracts single
 * entries into memory on request. Opening reads the directory first, then takes the descriptor and
 * the file size against which later offsets are checked. A caller looks up an entry by name and
 * passes it to the read, which finds the data through the local header and copies stored data or
 * inflates deflate data. Inflating tries libdeflate in one call and falls back to zlib in chunks.
 * Successful results pass the same size and CRC check against the directory entry.
 */
#include "Zip/ZipArchive.h"

#include "Resources/PlatformResources.h"

#include <QFile>
#include <QFileInfo>

#include <libdeflate.h>
#include <zlib.h>

#include <cerrno>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t localHeaderSignature = 0x04034B50;
// The fixed part of a local header only; the file name and the extra field follow it with lengths
// of their own.
constexpr std::uint64_t localHeaderLength = 30;
constexpr std::uint64_t streamChunkBytes = 256 * 1024;

// Reads exactly length bytes at offset; false when the file ends first or cannot be read.
bool readExactly(int fd, char* out, std::uint64_t offset, std::uint64_t length)
{
    // pread may return fewer bytes than asked, so the loop advances both the buffer and the file
    // offset by what has arrived. It takes an explicit offset and leaves the descriptor's position
    // alone, so reads do not depend on their order. A length of 0 succeeds without touching the
    // file.
    std::uint64_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(fd, out + done, length - done, off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means end of file: without this exit a range running past the end would loop
        // forever.
        if (got <= 0)
            return false;
        done += std::uint64_t(got);
    }
    return true;
}

std::uint32_t crcOf(const QByteArray& bytes)
{
    return std::uint32_t(libdeflate_crc32(0, bytes.constData(), std::size_t(bytes.size())));
}

} // namespace

QString ZipArchive::Error::description() const
{
    const QString name = QFileInfo(path).fileName();
    // The numbered placeholders tie %1 to the archive and %2 to the entry, so a sentence may name
    // them in either order. The damaged case leaves the switch for the final return, which also
    // serves a value outside the enumeration.
    switch (kind) {
    case Kind::notReadable:
        return PlatformResources::text("Le fichier « %1 » ne peut pas être lu.").arg(name);
    case Kind::notAnArchive:
        return PlatformResources::text("Le fichier « %1 » n’est pas une archive ZIP valide.").arg(name);
    case Kind::tooManyEntries:
        return PlatformResources::text("L’archive « %1 » contient trop de fichiers.").arg(name);
    case Kind::entryMissing:
        return PlatformResources::text("L’archive « %1 » ne contient pas « %2 ».").arg(name, entry);
    case Kind::entryTooLarge:
        return PlatformResources::text("Le fichier « %2 » de l’archive « %1 » est trop volumineux.").arg(name, entry);
    case Kind::unsupportedEntry:
        return PlatformResources::text("Le fichier « %2 » de l’archive « %1 » est chiffré ou compressé par une méthode non prise en charge.")
            .arg(name, entry);
    case Kind::damaged:
        break;
    }
    return PlatformResources::text("L’archive « %1 » est endommagée.").arg(name);
}

// Takes ownership of fd: the destructor closes it, so the caller must not.
ZipArchive::ZipArchive(int fd, std::uint64_t size, QString path, std::vector<Entry> entries)
    : m_fd(fd), m_size(size), m_path(std::move(path)), m_entries(std::move(entries))
{
}

// Leaving -1 in the source keeps its destructor from closing the descriptor that now belongs to
// this object.
ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_size(other.m_size), m_path(std::move(other.m_path)),
      m_entries(std::move(other.m_entries))
{
}

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept
{
    // A self-move would otherwise close the descriptor and then keep its number. For two distinct
    // objects, the old descriptor must be closed before it is overwritten, or it would leak.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_size = other.m_size;
        m_path = std::move(other.m_path);
        m_entries = std::move(other.m_entries);
    }
    return *this;
}

ZipArchive::~ZipArchive()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Result<ZipArchive, ZipDirectory::Error> ZipArchive::open(const QString& path, const ZipDirectory::Limits& limits)
{
    auto entries = ZipDirectory::read(path, limits);
    if (!entries)
        return fail(entries.error());
    // The directory was read from a regular file; the data is read through a descriptor of
    // the same file, kept for the archive's life.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // O_NONBLOCK keeps the open from waiting on a FIFO found at the path, and fstat then turns
    // away whatever is not a regular file. An open failure reports errno; a failed fstat or a
    // wrong file type reports EINVAL.
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const int code = fd < 0 ? errno : EINVAL;
        if (fd >= 0)
            ::close(fd);
        return fail(ZipDirectory::Error{ZipDirectory::Error::Kind::notReadable, path, code});
    }
    return ZipArchive(fd, std::uint64_t(status.st_size), path, std::move(*entries));
}

Result<ZipArchive, ZipArchive::Error> ZipArchive::open(const QString& path, std::uint64_t maxEntries)
{
    ZipDirectory::Limits limits;
    limits.maxEntries = maxEntries;
    auto archive = open(path, limits);
    if (!archive) {
        using DirectoryKind = ZipDirectory::Error::Kind;
        const DirectoryKind kind = archive.error().kind;
        // Directory errors other than these two become notAnArchive, and the system error code is
        // not carried over. The entry name stays empty because the failure concerns the whole
        // archive.
        const Error::Kind mapped = kind == DirectoryKind::notReadable     ? Error::Kind::notReadable
                                   : kind == DirectoryKind::tooManyEntries ? Error::Kind::tooManyEntries
                                                                           : Error::Kind::notAnArchive;
        return fail(Error{mapped, path, {}});
    }
    return std::move(*archive);
}

QStringList ZipArchive::entryNames() const
{
    QStringList names;
    names.reserve(qsizetype(m_entries.size()));
    for (const Entry& entry : m_entries)
        names.append(entry.name());
    return names;
}

std::optional<ZipArchive::Entry> ZipArchive::entry(const QString& name) const
{
    // A linear search with exact, case-sensitive comparison; if a name occurs twice, the first in
    // directory order wins.
    for (const Entry& candidate : m_entries)
        if (candidate.name() == name)
            return candidate;
    return std::nullopt;
}

Result<QByteArray, ZipArchive::Error> ZipArchive::read(const Entry& entry, std::uint64_t maxBytes) const
{
    const auto failure = [&](Error::Kind kind) { return fail(Error{kind, m_path, entry.name()}); };
    // Checked before any buffer is allocated. A size equal to maxBytes is accepted, and the second
    // test keeps the later casts to qsizetype from overflowing.
    if (entry.uncompressedSize > maxBytes || entry.uncompressedSize > std::uint64_t(std::numeric_limits<qsizetype>::max()))
        return failure(Error::Kind::entryTooLarge);
    if (entry.isEncrypted || (entry.compressionMethod != Entry::storedMethod && entry.compressionMethod != Entry::deflateMethod))
        return failure(Error::Kind::unsupportedEntry);

    // The local header says where the data starts; its own sizes and name are not trusted.
    char header[localHeaderLength];
    // The offset is compared first so that the subtraction cannot wrap. In a 100-byte file, offset
    // 80 leaves 20 bytes, fewer than the 30 needed, and the entry is damaged.
    if (entry.localHeaderOffset > m_size || m_size - entry.localHeaderOffset < localHeaderLength
        || !readExactly(m_fd, header, entry.localHeaderOffset, localHeaderLength))
        return failure(Error::Kind::damaged);
    const auto* h = reinterpret_cast<const unsigned char*>(header);
    // Reads a little-endian field, widened to 64 bits so the shift by 16 below loses nothing:
    // bytes 50 4B 03 04 give 0x4B50 and 0x0403, joined as 0x04034B50.
    const auto u16 = [h](int at) { return std::uint64_t(h[at]) | std::uint64_t(h[at + 1]) << 8; };
    if ((u16(0) | u16(2) << 16) != localHeaderSignature)
        return failure(Error::Kind::damaged);
    // Bytes 26 and 28 hold the lengths of the name and the extra field. A header at 100 with an
    // 8-byte name and no extra field puts the data at 138.
    const std::uint64_t dataStart = entry.localHeaderOffset + localHeaderLength + u16(26) + u16(28);
    if (dataStart > m_size || m_size - dataStart < entry.compressedSize)
        return failure(Error::Kind::damaged);

    const auto checked = [&](QByteArray bytes) -> Result<QByteArray, Error> {
        if (std::uint64_t(bytes.size()) != entry.uncompressedSize || crcOf(bytes) != entry.crc32)
            return failure(Error::Kind::damaged);
        return bytes;
    };

    if (entry.compressionMethod == Entry::storedMethod) {
        // The buffer is sized by one field and filled by the other, so equality also keeps the
        // read within its bounds.
        if (entry.compressedSize != entry.uncompressedSize)
            return failure(Error::Kind::damaged);
        QByteArray bytes(qsizetype(entry.uncompressedSize), Qt::Uninitialized);
        if (!readExactly(m_fd, bytes.data(), dataStart, entry.compressedSize))
            return failure(Error::Kind::damaged);
        return checked(std::move(bytes));
    }

    // Whole: the compressed stream inflated by libdeflate into exactly the declared size. A
    // deflate stream is never much longer than its data; anything else is streamed instead.
    if (entry.compressedSize <= entry.uncompressedSize + entry.uncompressedSize / 8 + 1024) {
        // For a declared size of 8000 this path takes up to 8000 + 1000 + 1024 = 10024 compressed
        // bytes, which also bounds this allocation.
        std::unique_ptr<char[]> compressed(new char[entry.compressedSize + 1]);
        if (!readExactly(m_fd, compressed.get(), dataStart, entry.compressedSize))
            return failure(Error::Kind::damaged);
        const std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> decompressor(
            libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
        QByteArray bytes(qsizetype(entry.uncompressedSize), Qt::Uninitialized);
        std::size_t written = 0;
        // A null decompressor skips to the zlib path. Because a pointer for the written count is
        // passed, libdeflate reports success for short output too, hence the separate comparison.
        if (decompressor
            && libdeflate_deflate_decompress(decompressor.get(), compressed.get(), entry.compressedSize, bytes.data(),
                                             entry.uncompressedSize, &written) == LIBDEFLATE_SUCCESS
            && written == entry.uncompressedSize)
            return checked(std::move(bytes));
        // The declared size may lie: the stream below says whether the data is too large or damaged.
    }

    z_stream stream {};
    // Negative window bits select raw deflate, as ZIP entries carry no zlib header or trailer.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return failure(Error::Kind::damaged);
    // Created only after initialisation succeeded, so inflateEnd runs on each return below.
    const std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, &inflateEnd);
    std::unique_ptr<char[]> input(new char[streamChunkBytes]);
    std::unique_ptr<char[]> output(new char[streamChunkBytes]);
    QByteArray bytes;
    bytes.reserve(qsizetype(entry.uncompressedSize));
    std::uint64_t consumed = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (stream.avail_in == 0) {
            // New input is read only once the previous chunk is used up: 600 KiB of compressed
            // data arrives as 256, 256 and 88 KiB.
            const std::uint64_t chunk = std::min(streamChunkBytes, entry.compressedSize - consumed);
            if (chunk == 0 || !readExactly(m_fd, input.get(), dataStart + consumed, chunk))
                return failure(Error::Kind::damaged);
            consumed += chunk;
            stream.next_in = reinterpret_cast<Bytef*>(input.get());
            stream.avail_in = uInt(chunk);
        }
        stream.next_out = reinterpret_cast<Bytef*>(output.get());
        stream.avail_out = uInt(streamChunkBytes);
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            return failure(Error::Kind::damaged);
        // The output buffer is reused from its start on each pass, so this counts the current pass
        // alone. With 300 KiB declared, 256 KiB is appended, and a further 100 KiB would make 356
        // and is refused before being copied.
        const std::uint64_t produced = streamChunkBytes - stream.avail_out;
        // Inflating stops at the declared size (itself within the caller's limit): an entry
        // whose data goes on is too large, found as soon as it passes what it declared, so a
        // small archive cannot grow into the limit's worth of memory.
        if (std::uint64_t(bytes.size()) + produced > entry.uncompressedSize)
            return failure(Error::Kind::entryTooLarge);
        bytes.append(output.get(), qsizetype(produced));
    }
    // A stream that ends early leaves the loop normally; the size comparison here reports it as
    // damaged.
    return checked(std::move(bytes));
}
