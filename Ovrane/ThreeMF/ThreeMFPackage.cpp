/*
 * Opens a 3MF archive, checks its directory before any content is inflated, and hands out file
 * contents under a byte allowance for the whole package. Opening builds the file list, from which
 * the constructor indexes the visible model parts by key. Callers look up a File first and then
 * pass it to the reading method, which finds the archive entry through the index stored in it.
 * Each successful read lowers the shared allowance, so earlier reads decide how much later ones
 * may inflate.
 */
#include "ThreeMF/ThreeMFPackage.h"

#include "ThreeMF/ThreeMFModelParts.h"
#include "ThreeMF/ThreeMFPackageCheck.h"

#include <QStringList>

namespace {

using Error = ThreeMFDecoderError;

// The path of a stored name without empty and single-dot pieces; whether a piece is hidden.
std::pair<QString, bool> normalisedPath(const ZipEntry& entry)
{
    QStringList pieces;
    bool hidden = false;
    for (const QString& piece : entry.name().split(QLatin1Char('/'))) {
        if (piece.isEmpty() || piece == QLatin1String("."))
            continue;
        // One dotted piece hides the whole path, so "a/.b/c.model" is hidden; ".." is kept as a
        // piece and hides it too.
        hidden = hidden || piece.startsWith(QLatin1Char('.'));
        pieces.append(piece);
    }
    return {pieces.join(QLatin1Char('/')), hidden};
}

} // namespace

ThreeMFPackage::ThreeMFPackage(ZipArchive archive, std::vector<File> files, std::uint64_t byteLimit)
    : m_archive(std::move(archive)), m_files(std::move(files)), m_bytesLeft(byteLimit)
{
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        const File& file = m_files[i];
        // The map holds positions in m_files, not pointers; of two parts with the same key, the
        // later one wins.
        if (!file.isHidden && ThreeMFModelParts::isModelPartName(file.path))
            m_modelParts.insert(ThreeMFModelParts::documentKey(file.path), i);
    }
}

Result<ThreeMFPackage, ThreeMFDecoderError> ThreeMFPackage::open(const QString& path, const ThreeMFLimits& limits,
                                                                 const CancellationToken& cancellation)
{
    ZipDirectory::Limits directoryLimits;
    // A negative count must become 0 first, since the unsigned cast would turn it into a huge
    // limit.
    directoryLimits.maxEntries = std::uint64_t(std::max(limits.maxEntryCount, 0));
    directoryLimits.maxDirectoryBytes = ThreeMFPackageCheck::maxCentralDirectoryBytes;
    auto archive = ZipArchive::open(path, directoryLimits);
    if (!archive)
        return fail(ThreeMFPackageCheck::decoderError(archive.error()));
    const std::vector<ZipEntry>& entries = archive->entries();
    if (auto valid = ThreeMFPackageCheck::validateEntries(entries, limits.maxUncompressedBytes, limits.maxEntryCount); !valid)
        return fail(valid.error());
    for (const ZipEntry& entry : entries)
        if (auto readable = ThreeMFPackageCheck::checkReadable(entry); !readable)
            return fail(readable.error());
    if (cancellation.isCancelled())
        return fail(Error::cancelled());
    std::vector<File> files;
    // The index i is kept in each File because skipped folders make positions in files and entries
    // differ.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].isFolder())
            continue;
        auto [normalised, hidden] = normalisedPath(entries[i]);
        if (!normalised.isEmpty())
            files.push_back({std::move(normalised), i, entries[i].uncompressedSize, hidden});
    }
    return ThreeMFPackage(std::move(*archive), std::move(files), limits.maxUncompressedBytes);
}

Result<const ThreeMFPackage::File*, ThreeMFDecoderError> ThreeMFPackage::mainModelPart() const
{
    const QString exact = QLatin1String(ThreeMFModelParts::mainModelPath);
    const File* found = nullptr;
    for (const File& file : m_files)
        if (file.path == exact)
            found = &file;
    // Only without an exact match does the case-insensitive key decide, so "3d/3DModel.model" is
    // still found.
    if (!found)
        found = modelPart(ThreeMFModelParts::documentKey(exact));
    if (!found)
        return fail(Error::make(Error::Kind::modelFileNotFound));
    return found;
}

const ThreeMFPackage::File* ThreeMFPackage::modelPart(const QString& key) const
{
    const auto it = m_modelParts.constFind(key);
    return it == m_modelParts.constEnd() ? nullptr : &m_files[*it];
}

Result<QByteArray, ThreeMFDecoderError> ThreeMFPackage::read(const File& file, std::uint64_t maxBytes, Error::Kind tooLarge)
{
    // Refuses on the size the directory declares, before inflating anything.
    if (file.byteCount > maxBytes)
        return fail(Error::make(tooLarge));
    // Whichever limit is nearer holds while inflating.
    const bool packageBound = m_bytesLeft < maxBytes;
    // With 10 bytes left and maxBytes 50, the limit is 10 and an overrun reports archiveTooLarge;
    // on a tie the caller's tooLarge is reported.
    const std::uint64_t limit = packageBound ? m_bytesLeft : maxBytes;
    auto bytes = m_archive.read(m_archive.entries()[file.entry], limit);
    if (!bytes) {
        if (bytes.error().kind == ZipArchive::Error::Kind::entryTooLarge)
            return fail(Error::make(packageBound ? Error::Kind::archiveTooLarge : tooLarge));
        return fail(Error::archiveExtractionFailed(bytes.error().description()));
    }
    // Reading the same file twice is charged twice; a failed read costs nothing.
    m_bytesLeft -= std::uint64_t(bytes->size());
    return std::move(*bytes);
}
