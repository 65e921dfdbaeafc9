/*
 * Gathers what can be shown about a package without its mesh. readThreeMFDetails opens the
 * package, inflates the main part, then the settings files, and adds the file list, which needs no
 * inflating. readThreeMFThumbnail opens the package separately and inflates one image. Reads from
 * one package share its byte limit, so the main part goes first and the settings get what it
 * leaves.
 */
#include "ThreeMF/ThreeMFPackageDetails.h"

#include "Bookmarks/Bookmark.h"
#include "Formats/ThreeMFModelReader.h"
#include "Formats/ThreeMFSettingsReader.h"
#include "Formats/ThreeMFThumbnail.h"
#include "ThreeMF/ThreeMFPackage.h"
#include "Text/NaturalOrder.h"

#include <QCollator>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace ThreeMFPackageDetails {

Result<std::vector<ThreeMFDetailEntry>, ThreeMFDecoderError> slicerSettingsEntries(ThreeMFPackage& package, std::uint64_t maxFileBytes)
{
    const QString metadata = QStringLiteral("Metadata/");
    // These point into the package's own file list, so the package must outlive them.
    std::vector<const ThreeMFPackage::File*> settings;
    for (const ThreeMFPackage::File& file : package.files()) {
        const QString extension = QFileInfo(file.path).suffix().toLower();
        if (file.path.startsWith(metadata) && (extension == u"config" || extension == u"json" || extension == u"ini"))
            settings.push_back(&file);
    }
    // Plain character order, not the natural order of packageFileList: "a10.json" comes before
    // "a2.json". It decides which files are kept when the entry limit cuts the list.
    std::stable_sort(settings.begin(), settings.end(),
                     [](const ThreeMFPackage::File* a, const ThreeMFPackage::File* b) { return a->path < b->path; });
    std::vector<ThreeMFDetailEntry> entries;
    for (const ThreeMFPackage::File* file : settings) {
        // Tested before the read, so no further file is inflated once the list is full.
        if (entries.size() >= std::size_t(maxSettingsEntries))
            break;
        // A file too large is skipped; one whose data does not inflate fails the details.
        auto bytes = package.read(*file, maxFileBytes);
        if (!bytes && bytes.error().kind == ThreeMFDecoderError::Kind::archiveExtractionFailed)
            return fail(bytes.error());
        // Reaching the package's byte limit also lands here: the file is left out and the details
        // still succeed.
        if (!bytes)
            continue;
        // The reader gets only the room that is left: with 990 entries gathered it may add 10.
        // "Metadata/a/b.json" is passed as "a/b.json".
        auto more = ThreeMFSettingsReader::entries(QByteArrayView(*bytes), file->path.sliced(metadata.size()),
                                                   maxSettingsEntries - int(entries.size()));
        entries.insert(entries.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return entries;
}

std::vector<ThreeMFPackageFile> packageFileList(const ThreeMFPackage& package)
{
    std::vector<ThreeMFPackageFile> files;
    for (const ThreeMFPackage::File& file : package.files())
        if (!file.isHidden)
            files.push_back({file.path, file.path, std::int64_t(file.byteCount)});
    // Sorted twice: the stable natural sort below keeps this order for paths its comparison calls
    // equal, so the result does not depend on the archive's order.
    std::stable_sort(files.begin(), files.end(), [](const ThreeMFPackageFile& a, const ThreeMFPackageFile& b) { return a.path < b.path; });
    const QCollator collator = NaturalOrder::defaultCollator();
    std::stable_sort(files.begin(), files.end(), [&collator](const ThreeMFPackageFile& a, const ThreeMFPackageFile& b) {
        return NaturalOrder::compare(a.path, b.path, collator) < 0;
    });
    return files;
}

Result<ThreeMFDetails, ThreeMFDecoderError> readThreeMFDetails(const QString& path, const ThreeMFLimits& limits)
{
    auto package = ThreeMFPackage::open(path, limits);
    if (!package)
        return fail(package.error());
    auto main = package->mainModelPart();
    if (!main)
        return fail(main.error());
    auto bytes = package->read(**main, limits.maxModelFileBytes);
    if (!bytes)
        return fail(bytes.error());
    const auto info = ThreeMFModelReader::read(QByteArrayView(*bytes));
    if (!info)
        return fail(ThreeMFDecoderError::parsingFailed(ThreeMFDecoderError::unknownErrorText()));
    auto settings = slicerSettingsEntries(*package, limits.maxMetadataFileBytes);
    if (!settings)
        return fail(settings.error());
    return ThreeMFDetails(info->unit, info->objectCount, info->buildItemCount, info->metadata, std::move(*settings),
                          packageFileList(*package));
}

std::optional<ThreeMFDetails> loadThreeMFDetails(const QByteArray& bookmark)
{
    const auto resolved = Bookmark::resolve(bookmark);
    if (!resolved)
        return std::nullopt;
    auto details = readThreeMFDetails(resolved->url.toLocalFile());
    if (!details)
        return std::nullopt;
    return std::move(*details);
}

std::optional<QByteArray> readThreeMFThumbnail(const QString& path, int maxPixelSize, const ThreeMFLimits& limits)
{
    auto package = ThreeMFPackage::open(path, limits);
    if (!package)
        return std::nullopt;
    // The names are taken from all the archive's entries, folders included, so a position in names
    // is also an index in the archive, the number that File::entry holds.
    const std::vector<ZipEntry>& entries = package->archive().entries();
    QStringList names;
    names.reserve(qsizetype(entries.size()));
    for (const ZipEntry& entry : entries)
        names.append(entry.name());
    const auto chosen = ThreeMFThumbnail::preferredEntry(names);
    if (!chosen)
        return std::nullopt;
    // With duplicate names the first one is used. A name not in the list gives -1, which becomes
    // an index no file has, so the search below finds nothing.
    const auto index = std::size_t(names.indexOf(*chosen));
    const auto file = std::find_if(package->files().begin(), package->files().end(),
                                   [index](const ThreeMFPackage::File& f) { return f.entry == index; });
    // Also the way out when the chosen entry is a folder, as folders are not in files().
    if (file == package->files().end())
        return std::nullopt;
    auto image = package->read(*file, std::uint64_t(ThreeMFThumbnail::maxImageBytes));
    if (!image)
        return std::nullopt;
    return ThreeMFThumbnail::pngThumbnail(QByteArrayView(*image), maxPixelSize);
}

} // namespace ThreeMFPackageDetails
