/*
 * Turns a ZIP central directory into a list of entries and judges that list without touching
 * compressed data. The read and parse functions pass their limits to ZipDirectory, and its
 * failures come back as the decoder's own errors. A caller then runs validateEntries over the
 * whole list, and checkReadable on an entry whose bytes it wants: neither calls the other. No
 * state is kept between calls.
 */
#include "ThreeMF/ThreeMFPackageCheck.h"

#include "Resources/AppResources.h"

#include <cerrno>

namespace ThreeMFPackageCheck {
namespace {

using Error = ThreeMFDecoderError;

ZipDirectory::Limits directoryLimits(int maxEntryCount)
{
    ZipDirectory::Limits limits;
    // Clamped before the cast: a count of -1 would otherwise become a huge unsigned limit instead
    // of 0.
    limits.maxEntries = std::uint64_t(std::max(maxEntryCount, 0));
    limits.maxDirectoryBytes = maxCentralDirectoryBytes;
    return limits;
}

Result<std::vector<ThreeMFZipEntry>, ThreeMFDecoderError> translated(Result<std::vector<ZipEntry>, ZipDirectory::Error> read)
{
    if (read)
        return std::move(*read);
    return fail(decoderError(read.error()));
}

} // namespace

ThreeMFDecoderError decoderError(const ZipDirectory::Error& error)
{
    // Only notReadable carries its description along; a damaged archive leaves the switch and
    // takes the final return.
    switch (error.kind) {
    case ZipDirectory::Error::Kind::notReadable:
        return Error::archiveExtractionFailed(error.description());
    case ZipDirectory::Error::Kind::tooManyEntries:
        return Error::make(Error::Kind::tooManyEntries);
    case ZipDirectory::Error::Kind::invalidArchive:
        break;
    }
    return Error::make(Error::Kind::invalidArchive);
}

Result<std::vector<ThreeMFZipEntry>, ThreeMFDecoderError> parseCentralDirectory(QByteArrayView directory, int maxEntryCount)
{
    return translated(ZipDirectory::parse(directory, directoryLimits(maxEntryCount)));
}

Result<std::vector<ThreeMFZipEntry>, ThreeMFDecoderError> readCentralDirectory(std::uint64_t size, const ZipDirectory::ReadAt& readAt,
                                                                               int maxEntryCount)
{
    return translated(ZipDirectory::read(size, readAt, directoryLimits(maxEntryCount)));
}

Result<std::vector<ThreeMFZipEntry>, ThreeMFDecoderError> readCentralDirectory(const QString& path, int maxEntryCount)
{
    return translated(ZipDirectory::read(path, directoryLimits(maxEntryCount)));
}

Result<void, ThreeMFDecoderError> checkReadable(const ThreeMFZipEntry& entry)
{
    if (entry.isEncrypted)
        return fail(Error::archiveExtractionFailed(AppResources::text("le fichier « %1 » est chiffré").arg(entry.name())));
    if (entry.compressionMethod != ZipEntry::storedMethod && entry.compressionMethod != ZipEntry::deflateMethod)
        return fail(Error::archiveExtractionFailed(
            AppResources::text("le fichier « %1 » est compressé par une méthode non prise en charge").arg(entry.name())));
    return {};
}

Result<void, ThreeMFDecoderError> validateEntries(const std::vector<ThreeMFZipEntry>& entries,
                                                  std::uint64_t maxUncompressedBytes, int maxEntryCount)
{
    if (entries.size() > std::size_t(std::max(maxEntryCount, 0)))
        return fail(Error::make(Error::Kind::tooManyEntries));
    std::uint64_t total = 0;
    for (const ThreeMFZipEntry& entry : entries) {
        // The first bad entry in list order decides the error, and its name and type are judged
        // before its size.
        if (!isSafeEntryName(entry.nameBytes) || entry.isSymbolicLink || entry.isSpecialFile)
            return fail(Error::make(Error::Kind::unsafeEntry));
        // With a limit of 100, sizes 60 and 40 pass at exactly 100 and one more byte fails. A sum
        // that wraps is caught by the builtin, so the wrapped total is not compared.
        if (__builtin_add_overflow(total, entry.uncompressedSize, &total) || total > maxUncompressedBytes)
            return fail(Error::make(Error::Kind::archiveTooLarge));
    }
    return {};
}

bool isSafeEntryName(QByteArrayView name)
{
    // The empty test must come first, since front() needs at least one byte.
    if (name.isEmpty() || name.front() == '/' || name.front() == '\\' || name.contains('\0'))
        return false;
    qsizetype start = 0;
    // Runs one step past the end so the last piece is tested too: in "a/.." the piece starts at 2
    // and ends at i = 4, length 2, and is refused. "..a" has length 3 and passes.
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/' || name[i] == '\\') {
            if (i - start == 2 && name[start] == '.' && name[start + 1] == '.')
                return false;
            start = i + 1;
        }
    }
    return true;
}

} // namespace ThreeMFPackageCheck
