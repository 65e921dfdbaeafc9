/*
 * Reads the format-specific details of a model file, from a bookmark or a path. load() resolves
 * the bookmark and hands over to loadFile(), which checks the file, then gives its whole content
 * to FormatDetails::read(), mapped if possible.
 */
#include "Services/FormatDetailsLoader.h"

#include "Bookmarks/Bookmark.h"

#include <QFile>
#include <QFileInfo>

namespace FormatDetailsLoader {

bool hasDetails(ModelFileFormat format)
{
    switch (format) {
    case ModelFileFormat::usdz:
    case ModelFileFormat::obj:
    case ModelFileFormat::ply:
    case ModelFileFormat::dae:
    case ModelFileFormat::gltf:
    case ModelFileFormat::glb:
        return true;
    default:
        return false;
    }
}

std::optional<FormatDetails> loadFile(ModelFileFormat format, const QString& path)
{
    if (!hasDetails(format))
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile() || info.size() > FormatDetails::maxFileByteCount)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Measured again on the open file, since it may have grown or been replaced after the first
    // check.
    const qint64 size = file.size();
    if (size > FormatDetails::maxFileByteCount)
        return std::nullopt;
    // An empty file cannot be mapped, so the reader gets an empty view and decides the answer.
    if (size == 0)
        return FormatDetails::read(format, QByteArrayView());
    // One mapped read; a file system that cannot map falls back to one whole read.
    if (const uchar* mapped = file.map(0, size)) {
        // The view points into the mapping, so reading must finish before unmap().
        auto details = FormatDetails::read(format, QByteArrayView(reinterpret_cast<const char*>(mapped), size));
        file.unmap(const_cast<uchar*>(mapped));
        return details;
    }
    const QByteArray content = file.read(size);
    // A short read means an error or a file that shrank; partial content is not parsed.
    if (content.size() != size)
        return std::nullopt;
    return FormatDetails::read(format, content);
}

std::optional<FormatDetails> load(ModelFileFormat format, const QByteArray& bookmarkData)
{
    // Checked before loadFile() does so again, to spare resolving the bookmark for nothing.
    if (!hasDetails(format))
        return std::nullopt;
    const auto resolved = Bookmark::resolve(bookmarkData);
    if (!resolved || !resolved->url.isLocalFile())
        return std::nullopt;
    return loadFile(format, resolved->url.toLocalFile());
}

} // namespace FormatDetailsLoader
