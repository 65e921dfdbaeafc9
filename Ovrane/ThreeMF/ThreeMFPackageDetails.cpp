#include "ThreeMF/ThreeMFPackageDetails.h"

#include "Bookmarks/Bookmark.h"
#include "Files/MappedFile.h"
#include "Formats/ThreeMFModelReader.h"
#include "Formats/ThreeMFSettingsReader.h"
#include "Formats/ThreeMFThumbnail.h"
#include "ThreeMF/ThreeMFModelParts.h"
#include "ThreeMF/ThreeMFPackageCheck.h"
#include "ThreeMF/ThreeMFPackageExtraction.h"
#include "Text/NaturalOrder.h"

#include <QCollator>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace ThreeMFPackageDetails {
namespace {

// Regular files below folder (not through links), in a stable order.
std::vector<QFileInfo> regularFiles(const QString& folder, bool includeHidden)
{
    std::vector<QFileInfo> files;
    QDir::Filters filters = QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot;
    if (includeHidden)
        filters |= QDir::Hidden;
    QDirIterator it(folder, filters, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isFile() && !info.isSymLink())
            files.push_back(info);
    }
    std::sort(files.begin(), files.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.filePath() < b.filePath(); });
    return files;
}

} // namespace

std::vector<ThreeMFDetailEntry> slicerSettingsEntries(const QString& packageFolder, std::uint64_t maxFileBytes)
{
    const QString metadata = packageFolder + QStringLiteral("/Metadata");
    std::vector<ThreeMFDetailEntry> entries;
    for (const QFileInfo& info : regularFiles(metadata, true)) {
        const QString extension = info.suffix().toLower();
        if (extension != u"config" && extension != u"json" && extension != u"ini")
            continue;
        if (info.size() > 0 && std::uint64_t(info.size()) > maxFileBytes)
            continue;
        auto file = MappedFile::open(info.filePath(), maxFileBytes);
        if (!file)
            continue;
        const auto prefix = ThreeMFModelParts::relativePath(info.filePath(), metadata);
        if (!prefix)
            continue;
        if (entries.size() >= std::size_t(maxSettingsEntries))
            break;
        const std::string_view bytes = file->text();
        auto more = ThreeMFSettingsReader::entries(QByteArrayView(bytes.data(), qsizetype(bytes.size())), *prefix,
                                                   maxSettingsEntries - int(entries.size()));
        entries.insert(entries.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return entries;
}

std::vector<ThreeMFPackageFile> packageFileList(const QString& packageFolder)
{
    std::vector<ThreeMFPackageFile> files;
    for (const QFileInfo& info : regularFiles(packageFolder, false))
        if (const auto relative = ThreeMFModelParts::relativePath(info.filePath(), packageFolder))
            files.push_back({*relative, *relative, std::int64_t(info.size())});
    const QCollator collator = NaturalOrder::defaultCollator();
    std::stable_sort(files.begin(), files.end(), [&collator](const ThreeMFPackageFile& a, const ThreeMFPackageFile& b) {
        return NaturalOrder::compare(a.path, b.path, collator) < 0;
    });
    return files;
}

Result<ThreeMFDetails, ThreeMFDecoderError> readThreeMFDetails(const QString& path, const ThreeMFLimits& limits)
{
    auto folder = ThreeMFPackageExtraction::unpackPackage(path, limits);
    if (!folder)
        return fail(folder.error());
    const QString package = folder->packagePath();
    auto main = ThreeMFModelParts::mainModelFile(package, limits);
    if (!main)
        return fail(main.error());
    auto bytes = MappedFile::open(*main, limits.maxModelFileBytes);
    if (!bytes)
        return fail(ThreeMFDecoderError::make(ThreeMFDecoderError::Kind::modelFileNotFound));
    const std::string_view text = bytes->text();
    const auto info = ThreeMFModelReader::read(QByteArrayView(text.data(), qsizetype(text.size())));
    if (!info)
        return fail(ThreeMFDecoderError::parsingFailed(ThreeMFDecoderError::unknownErrorText()));
    return ThreeMFDetails(info->unit, info->objectCount, info->buildItemCount, info->metadata,
                          slicerSettingsEntries(package, limits.maxMetadataFileBytes), packageFileList(package));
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
    auto entries = ThreeMFPackageCheck::readCentralDirectory(path, limits.maxEntryCount);
    if (!entries || !ThreeMFPackageCheck::validateEntries(*entries, limits.maxUncompressedBytes, limits.maxEntryCount))
        return std::nullopt;
    QStringList names;
    names.reserve(qsizetype(entries->size()));
    for (const ThreeMFZipEntry& entry : *entries)
        names.append(QString::fromUtf8(entry.nameBytes));
    const auto chosen = ThreeMFThumbnail::preferredEntry(names);
    if (!chosen)
        return std::nullopt;
    const auto index = std::size_t(names.indexOf(*chosen));
    if ((*entries)[index].uncompressedSize > std::uint64_t(ThreeMFThumbnail::maxImageBytes))
        return std::nullopt;
    auto image = ThreeMFPackageExtraction::readEntry(path, *entries, index, std::uint64_t(ThreeMFThumbnail::maxImageBytes));
    if (!image)
        return std::nullopt;
    return ThreeMFThumbnail::pngThumbnail(QByteArrayView(*image), maxPixelSize);
}

} // namespace ThreeMFPackageDetails
