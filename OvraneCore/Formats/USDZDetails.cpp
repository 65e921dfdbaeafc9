/*
 * Derives a package's summary in one pass over its files, by extension alone; no file content is
 * opened.
 */
#include "Formats/USDZDetails.h"

#include <QSet>

USDZDetails::USDZDetails(std::vector<PackageFile> listedFiles) : files(std::move(listedFiles))
{
    static const QSet<QString> layerExtensions = {"usd", "usda", "usdc", "usdz"};
    static const QSet<QString> textureExtensions = {"png", "jpg", "jpeg", "exr", "hdr", "tif", "tiff", "ktx", "ktx2"};
    // Walks the member, since the parameter has already been moved from.
    for (const PackageFile& file : files) {
        const QString extension = pathExtension(file.path);
        if (!rootLayer && layerExtensions.contains(extension))
            rootLayer = file.path;
        if (textureExtensions.contains(extension))
            ++textureCount;
        totalByteCount += file.byteCount;
    }
}

QString USDZDetails::pathExtension(const QString& path)
{
    QStringView name(path);
    while (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    // Without a slash lastIndexOf gives -1, so the whole name is kept. "a/b.PNG/" ends up as
    // "png".
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    return name.mid(dot + 1).toString().toLower();
}
