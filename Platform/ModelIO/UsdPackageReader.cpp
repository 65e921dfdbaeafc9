/*
 * Opens a package as a ZIP archive and returns its first entry's bytes, judging the entry by its
 * extension before inflating it and by its signature afterwards.
 */
#include "ModelIO/UsdPackageReader.h"

#include "Zip/ZipArchive.h"

#include <QFileInfo>

bool UsdPackageReader::isBinaryLayer(const QByteArray& bytes)
{
    return bytes.startsWith("PXR-USDC");
}

Result<QByteArray, ModelIOError> UsdPackageReader::rootLayer(const QString& path, std::uint64_t maximumBytes)
{
    auto archive = ZipArchive::open(path);
    if (!archive || archive->entries().empty())
        return fail(ModelIOError{ModelIOError::Kind::unreadable, path, {}});
    const ZipArchive::Entry& first = archive->entries().front();
    const QString extension = QFileInfo(first.name()).suffix().toLower();
    if (extension == QLatin1String("usdc"))
        return fail(ModelIOError{ModelIOError::Kind::binaryLayer, path, first.name()});
    if (extension != QLatin1String("usda") && extension != QLatin1String("usd"))
        return fail(ModelIOError{ModelIOError::Kind::unreadable, path, first.name()});
    auto bytes = archive->read(first, maximumBytes);
    if (!bytes) {
        // An entry over maximumBytes is told apart from a damaged one, so the caller can name the
        // limit.
        const bool tooLarge = bytes.error().kind == ZipArchive::Error::Kind::entryTooLarge;
        return fail(ModelIOError{tooLarge ? ModelIOError::Kind::tooLarge : ModelIOError::Kind::unreadable, path, first.name()});
    }
    // A .usd entry may hold either form, so only its inflated bytes settle it.
    if (isBinaryLayer(*bytes))
        return fail(ModelIOError{ModelIOError::Kind::binaryLayer, path, first.name()});
    return std::move(*bytes);
}
