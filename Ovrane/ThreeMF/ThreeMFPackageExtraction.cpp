/*
 * Unpacks a package into a private temporary folder, or inflates one entry into memory.
 * unpackPackage reads and validates the directory, creates the folder, lets extractArchive write
 * the files, then walks the result with verifyExtractedTree. With deferred writes that last walk
 * is left to finishUnpacking, which the caller must run before relying on the folder. An entry's
 * index is the link between the validated list and libzip, so openMatching compares both before
 * any data is read.
 */
#include "ThreeMF/ThreeMFPackageExtraction.h"

#include "Files/DescriptorIO.h"
#include "Resources/AppResources.h"
#include "ThreeMF/ThreeMFModelParts.h"
#include "ThreeMF/ThreeMFPackageCheck.h"
#include "Zip/ZipWholeEntry.h"

#include <QFile>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace ThreeMFPackageExtraction {
namespace {

using Error = ThreeMFDecoderError;

// Method numbers of the ZIP format; checkReadable refuses all others.
constexpr std::uint16_t storedMethod = 0;
constexpr std::uint16_t deflateMethod = 8;
// Size of the buffer copyEntry reads into, and so the most a sink receives in one call.
constexpr std::size_t chunkBytes = 256 * 1024;
// Entries up to this size are inflated whole, larger ones streamed through a small buffer:
// a large buffer touched for the first time costs more than the faster inflate saves.
constexpr std::uint64_t wholeEntryBytes = 16 * 1024 * 1024;

Result<void, ThreeMFDecoderError> writeAll(int fd, const char* data, std::size_t size, const QString& path)
{
    if (const int error = DescriptorIO::writeAll(fd, data, size); error != 0)
        return fail(ThreeMFDecoderError::fileFailed(FileError{FileError::Kind::notWritable, path, error}));
    return {};
}

// For messages and reported paths: bytes that are not valid UTF-8 are replaced here, so files are
// created from the raw pieces of pathPieces instead.
QString displayName(const ThreeMFZipEntry& entry)
{
    return QString::fromUtf8(entry.nameBytes);
}

// The text must contain %1, where the entry's name goes.
Error extractionFailed(const char* french, const ThreeMFZipEntry& entry)
{
    return Error::archiveExtractionFailed(AppResources::text(french).arg(displayName(entry)));
}

// Owns a file descriptor and closes it on destruction. It can be neither copied nor moved, so no
// two objects close the same number.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int d) : fd(d) {}
    // Gives up ownership: fd becomes -1, the destructor then does nothing, and closing is up to
    // whoever takes the number.
    int release() { return std::exchange(fd, -1); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

using Archive = std::unique_ptr<zip_t, decltype(&zip_discard)>;

// Opens the archive with libzip and makes sure it sees the very directory the check read:
// the same number of entries under the same names, so only validated names are ever used.
Result<Archive, Error> openMatching(const QString& archivePath, const std::vector<ThreeMFZipEntry>& entries)
{
    // When zip_open fails there is no archive to ask for a message, just this code, so an error
    // object is built from it. Its text is copied into a QString before zip_error_fini releases
    // it.
    int code = 0;
    Archive archive(zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &code), &zip_discard);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString message = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        return fail(Error::archiveExtractionFailed(message));
    }
    // The file is opened a second time here, after the directory was read, so a file replaced in
    // between is refused when its count or names differ.
    if (zip_get_num_entries(archive.get(), 0) != zip_int64_t(entries.size()))
        return fail(Error::make(Error::Kind::invalidArchive));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Raw, because libzip would otherwise convert the name to UTF-8 and it might no longer
        // equal the stored bytes in nameBytes.
        const char* name = zip_get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!name || QByteArrayView(name) != QByteArrayView(entries[i].nameBytes))
            return fail(Error::make(Error::Kind::invalidArchive));
    }
    return archive;
}

Result<void, Error> checkReadable(const ThreeMFZipEntry& entry)
{
    if (entry.isEncrypted)
        return fail(extractionFailed("le fichier « %1 » est chiffré", entry));
    if (entry.compressionMethod != storedMethod && entry.compressionMethod != deflateMethod)
        return fail(extractionFailed("le fichier « %1 » est compressé par une méthode non prise en charge", entry));
    return {};
}

// Streams one entry's inflated bytes to sink(data, size) in chunks; sink may stop the copy
// with an error. libzip's own failures (bad data, CRC) become archiveExtractionFailed.
template <class Sink>
Result<void, Error> copyEntry(zip_t* archive, std::size_t index, const ThreeMFZipEntry& entry, Sink&& sink)
{
    // Must be closed before the archive it came from is discarded; being local to this call, it
    // is.
    const std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(archive, zip_uint64_t(index), 0), &zip_fclose);
    if (!file)
        return fail(Error::archiveExtractionFailed(displayName(entry) + QStringLiteral(" : ")
                                                   + QString::fromLocal8Bit(zip_strerror(archive))));
    // Allocated with new[] so that the buffer is not filled with zeros first.
    std::unique_ptr<char[]> chunk(new char[chunkBytes]);
    for (;;) {
        // Negative means failure and 0 means the end. The CRC can be compared only at the end, so
        // sink has already received the bytes of an entry that then fails: its output counts only
        // when copyEntry succeeds.
        const zip_int64_t got = zip_fread(file.get(), chunk.get(), chunkBytes);
        if (got < 0)
            return fail(Error::archiveExtractionFailed(displayName(entry) + QStringLiteral(" : ")
                                                       + QString::fromLocal8Bit(zip_file_strerror(file.get()))));
        if (got == 0)
            return {};
        if (auto written = sink(chunk.get(), std::size_t(got)); !written)
            return written;
    }
}

// The folders of a stored name without empty and single-dot pieces; the last piece is the
// file name unless the entry is a folder (name ending in "/").
std::vector<QByteArray> pathPieces(const QByteArray& name)
{
    // "./3D//a.model" gives "3D" and "a.model", while "./" gives nothing. A backslash does not
    // split, and ".." is kept, so names must have passed validateEntries.
    std::vector<QByteArray> pieces;
    for (const QByteArray& piece : name.split('/'))
        if (!piece.isEmpty() && piece != ".")
            pieces.push_back(piece);
    return pieces;
}

// With entries "a" and "a/b", the second finds a file where it needs a folder, gets ENOTDIR and is
// reported as unsafeEntry rather than as a disk failure.
Error writeFailure(const QString& path, int code)
{
    // A name that exists twice or collides with a folder cannot be written exclusively.
    if (code == EEXIST || code == ENOTDIR || code == ELOOP || code == EISDIR)
        return Error::make(Error::Kind::unsafeEntry);
    return Error::fileFailed(FileError{FileError::Kind::notWritable, path, code});
}

// Opens (creating when missing) the folder piece below parent, never through a link.
int openFolder(int parent, const QByteArray& piece)
{
    // EEXIST is no failure, since many entries share a folder; the open below then decides whether
    // what exists really is one.
    if (::mkdirat(parent, piece.constData(), 0700) != 0 && errno != EEXIST)
        return -1;
    return ::openat(parent, piece.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

// The entries must be the archive's own, in directory order, and already passed by
// validateEntries: only encryption and method are checked here. modelParts and deferred may each
// be null. On failure, files already written stay in destination, and the caller removes them.
Result<void, ThreeMFDecoderError> extractArchive(const QString& archivePath, const std::vector<ThreeMFZipEntry>& entries,
                                                 const QString& destination, const ThreeMFLimits& limits,
                                                 const CancellationToken& cancellation, ThreeMFModelPartBytes* modelParts,
                                                 ThreeMFDeferredWrites* deferred)
{
    // A separate pass before anything is opened, so an entry that cannot be read stops the
    // unpacking before the first file is written.
    for (const ThreeMFZipEntry& entry : entries)
        if (auto readable = checkReadable(entry); !readable)
            return readable;
    auto archive = openMatching(archivePath, entries);
    if (!archive)
        return fail(archive.error());
    const Descriptor root(::open(QFile::encodeName(destination).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.fd < 0)
        return fail(Error::fileFailed(FileError{FileError::Kind::notWritable, destination, errno}));

    // Never above the limit when an entry begins, since going over it ends the extraction; the
    // subtraction for wholeLimit therefore cannot wrap.
    std::uint64_t writtenBytes = 0;
    int writtenFiles = 0;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (cancellation.isCancelled())
            return fail(Error::cancelled());
        const ThreeMFZipEntry& entry = entries[index];
        const std::vector<QByteArray> pieces = pathPieces(entry.nameBytes);
        // A name such as "./" leaves no piece and stands for the destination itself.
        if (pieces.empty())
            continue;
        const bool isFolder = entry.nameBytes.endsWith('/');
        // "3D/Objects/a.model" has 3 pieces and 2 folders; "3D/Objects/" has 2 pieces, both
        // folders.
        const std::size_t folderCount = isFolder ? pieces.size() : pieces.size() - 1;
        const QString entryPath = destination + QLatin1Char('/') + displayName(entry);

        // Each folder is opened relative to its parent's descriptor, so no link on the way
        // (and no name outside the package folder) is ever followed.
        std::vector<std::unique_ptr<Descriptor>> folders;
        // Borrowed number: the descriptors in folders own the opened ones and stay open until this
        // entry is done, so parent remains valid for the openat calls.
        int parent = root.fd;
        for (std::size_t i = 0; i < folderCount; ++i) {
            const int fd = openFolder(parent, pieces[i]);
            if (fd < 0)
                return fail(writeFailure(entryPath, errno));
            // Held by pointer because a Descriptor cannot be moved when the vector grows.
            folders.push_back(std::make_unique<Descriptor>(fd));
            parent = fd;
        }
        if (isFolder)
            continue;

        // Counts files alone, as folder entries have already left the loop. With a limit of 2, the
        // third file fails before it is created.
        if (++writtenFiles > limits.maxEntryCount)
            return fail(Error::make(Error::Kind::tooManyEntries));
        // O_EXCL makes a second entry of the same name fail instead of overwriting the first, and
        // O_NOFOLLOW refuses a link in the file's place.
        Descriptor output(::openat(parent, pieces.back().constData(),
                                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (output.fd < 0)
            return fail(writeFailure(entryPath, errno));
        // Read whole when it fits what is left of the byte limit: the buffer is the declared
        // size and inflating cannot go past it. Anything unusual is streamed below instead.
        const bool modelPart = modelParts && ThreeMFModelParts::isModelPartName(QFile::decodeName(pieces.back()));
        // With a limit of 100 MiB and 90 MiB written, this is 10 MiB: an entry declaring 12 MiB is
        // streamed and stops once the count passes 100.
        const std::uint64_t wholeLimit = std::min(wholeEntryBytes, limits.maxUncompressedBytes - writtenBytes);
        if (entry.uncompressedSize <= wholeLimit) {
            // When this gives nothing, the output is still empty, so the streaming below can start
            // from the first byte, and it reports the error if the data is bad.
            if (auto whole = ZipWholeEntry::read(archive->get(), index, wholeLimit)) {
                writtenBytes += std::uint64_t(whole->size());
                // The descriptor is handed over with release(), so output no longer closes it
                // while the write may still be pending.
                if (deferred)
                    deferred->write(output.release(), *whole, entryPath);
                else if (auto written = writeAll(output.fd, whole->constData(), std::size_t(whole->size()), entryPath); !written)
                    return written;
                // Comes after the write because it moves the bytes away. The key is the cleaned
                // path: "./3D/a.model" is stored as "3D/a.model".
                if (modelPart) {
                    QByteArray relative;
                    for (const QByteArray& piece : pieces)
                        relative += (relative.isEmpty() ? "" : "/") + piece;
                    modelParts->insert(QFile::decodeName(relative), std::move(*whole));
                }
                continue;
            }
        }
        // Streamed entries are written at once even when deferred is given, and are not added to
        // modelParts, so a model part missing there has to be read from the folder.
        auto copied = copyEntry(archive->get(), index, entry, [&](const char* data, std::size_t size) -> Result<void, Error> {
            // Counted before writing: the folder never grows past the limit.
            writtenBytes += size;
            if (writtenBytes > limits.maxUncompressedBytes)
                return fail(Error::make(Error::Kind::archiveTooLarge));
            if (cancellation.isCancelled())
                return fail(Error::cancelled());
            return writeAll(output.fd, data, size, entryPath);
        });
        if (!copied)
            return copied;
    }
    return {};
}

// Inflates one entry in memory, creating no file. The entries must be the archive's whole
// directory, since openMatching compares all of them.
Result<QByteArray, ThreeMFDecoderError> readEntry(const QString& archivePath, const std::vector<ThreeMFZipEntry>& entries,
                                                  std::size_t entryIndex, std::uint64_t maxBytes)
{
    if (entryIndex >= entries.size())
        return fail(Error::make(Error::Kind::modelFileNotFound));
    const ThreeMFZipEntry& entry = entries[entryIndex];
    // Turns away an entry by its declared size before the archive is opened; the inflated size is
    // held to the same limit below.
    if (entry.uncompressedSize > maxBytes)
        return fail(Error::make(Error::Kind::archiveTooLarge));
    if (auto readable = checkReadable(entry); !readable)
        return fail(readable.error());
    auto archive = openMatching(archivePath, entries);
    if (!archive)
        return fail(archive.error());
    if (auto whole = ZipWholeEntry::read(archive->get(), entryIndex, maxBytes))
        return std::move(*whole);
    QByteArray bytes;
    auto copied = copyEntry(archive->get(), entryIndex, entry, [&](const char* data, std::size_t size) -> Result<void, Error> {
        // Tested before appending, so the buffer never holds more than maxBytes; exactly maxBytes
        // is accepted.
        if (std::uint64_t(bytes.size()) + size > maxBytes)
            return fail(Error::make(Error::Kind::archiveTooLarge));
        bytes.append(data, qsizetype(size));
        return {};
    });
    if (!copied)
        return fail(copied.error());
    return bytes;
}

// Checks what is really on disk rather than what the archive declared: only folders and regular
// files, all below the package folder, within both limits. Nothing may still be writing to the
// folder, or the sizes counted are not final.
Result<void, ThreeMFDecoderError> verifyExtractedTree(const QString& packageFolder, std::uint64_t maxUncompressedBytes,
                                                      int maxEntryCount)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // Links in the path to the folder are resolved first, so the walk yields paths that can be
    // compared with the prefix.
    const fs::path root = fs::canonical(fs::path(QFile::encodeName(packageFolder).toStdString()), error);
    if (error)
        return fail(Error::make(Error::Kind::invalidArchive));
    // The final slash matters: without it, "/tmp/pkg2/x" would count as being below "/tmp/pkg".
    const std::string prefix = root.native() + '/';
    // With no options set, the walk does not descend into linked folders.
    fs::recursive_directory_iterator walk(root, fs::directory_options::none, error);
    if (error)
        return fail(Error::make(Error::Kind::invalidArchive));
    std::uint64_t bytes = 0;
    int files = 0;
    for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
        if (error)
            return fail(Error::make(Error::Kind::invalidArchive));
        const fs::directory_entry& item = *walk;
        // Describes the item itself; status() would follow a link and report its target, hiding
        // the link from the test below.
        const fs::file_status status = item.symlink_status(error);
        if (error)
            return fail(Error::fileFailed(FileError{FileError::Kind::notReadable, QFile::decodeName(item.path().c_str()), error.value()}));
        if (fs::is_symlink(status) || item.path().native().rfind(prefix, 0) != 0)
            return fail(Error::make(Error::Kind::unsafeEntry));
        if (fs::is_directory(status))
            continue;
        // Sockets, pipes and devices end here.
        if (!fs::is_regular_file(status))
            return fail(Error::make(Error::Kind::unsafeEntry));
        ++files;
        bytes += item.file_size(error);
        if (files > maxEntryCount)
            return fail(Error::make(Error::Kind::tooManyEntries));
        if (bytes > maxUncompressedBytes)
            return fail(Error::make(Error::Kind::archiveTooLarge));
    }
    return {};
}

// On success the caller owns the folder. Without deferred it is fully checked; with deferred its
// files may still be incomplete, and finishUnpacking must follow.
Result<ThreeMFTemporaryFolder, ThreeMFDecoderError> unpackPackage(const QString& archivePath, const ThreeMFLimits& limits,
                                                                  const CancellationToken& cancellation,
                                                                  ThreeMFModelPartBytes* modelParts,
                                                                  ThreeMFDeferredWrites* deferred)
{
    auto entries = ThreeMFPackageCheck::readCentralDirectory(archivePath, limits.maxEntryCount);
    if (!entries)
        return fail(entries.error());
    // Must pass before extractArchive, which relies on the names being checked here.
    if (auto valid = ThreeMFPackageCheck::validateEntries(*entries, limits.maxUncompressedBytes, limits.maxEntryCount); !valid)
        return fail(valid.error());
    // Asked before the folder is created, so a request already cancelled leaves nothing to clean
    // up.
    if (cancellation.isCancelled())
        return fail(Error::cancelled());
    auto folder = ThreeMFTemporaryFolder::create();
    if (!folder)
        return folder;
    // On any failure below, the folder is removed when it goes out of scope.
    const QString package = folder->packagePath();
    if (auto extracted = extractArchive(archivePath, *entries, package, limits, cancellation, modelParts, deferred); !extracted) {
        // No write may still be under way when the folder goes.
        if (deferred)
            (void)deferred->finish();
        return fail(extracted.error());
    }
    if (deferred)
        return folder; // checked by finishUnpacking once the writes are done
    if (auto verified = verifyExtractedTree(package, limits.maxUncompressedBytes, limits.maxEntryCount); !verified)
        return fail(verified.error());
    return folder;
}

// Second half of unpackPackage for deferred writes. The folder stays the caller's, also on
// failure.
Result<void, ThreeMFDecoderError> finishUnpacking(const ThreeMFTemporaryFolder& folder, const ThreeMFLimits& limits,
                                                  ThreeMFDeferredWrites& writes)
{
    // Waits for the writes before the walk, which would otherwise count files that are still
    // growing; a failed write is returned without walking.
    if (auto written = writes.finish(); !written)
        return written;
    return verifyExtractedTree(folder.packagePath(), limits.maxUncompressedBytes, limits.maxEntryCount);
}

} // namespace ThreeMFPackageExtraction
