/*
 * Turns symbol names into pixmaps and icons. A pixmap is made by recolouring the text of an SVG
 * resource, rendering it and keeping the result in Qt's shared pixmap cache. An icon comes from
 * the desktop theme when it has a match, else from those pixmaps. The two name lookups return an
 * empty string for no match, and their callers rely on that to choose a fallback.
 */
#include "CatalogWindow/CatalogSymbols.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace CatalogSymbols {

QString themeName(const QString& systemImage)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find")},
        {QStringLiteral("star"), QStringLiteral("starred")},
        {QStringLiteral("doc"), QStringLiteral("text-x-generic")},
        {QStringLiteral("info.circle"), QStringLiteral("dialog-information")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning")},
        {QStringLiteral("network"), QStringLiteral("network-workgroup")},
        {QStringLiteral("internaldrive.fill"), QStringLiteral("drive-harddisk")},
        {QStringLiteral("externaldrive.fill"), QStringLiteral("drive-removable-media")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("document-open-recent")},
        {QStringLiteral("questionmark.folder"), QStringLiteral("folder")},
        {QStringLiteral("tag"), QStringLiteral("tag")},
        {QStringLiteral("plus"), QStringLiteral("list-add")},
        {QStringLiteral("arrow.up.arrow.down"), QStringLiteral("view-sort")},
        {QStringLiteral("list.bullet"), QStringLiteral("view-list-details")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral("view-grid")},
    };
    // An unlisted symbol gives an empty name, which sends icon() to the drawn picture.
    return names.value(systemImage);
}

QString resourcePath(const QString& systemImage)
{
    const QString path = QStringLiteral(":/Ovrane/icons/symbols/%1.svg").arg(systemImage);
    return QFile::exists(path) ? path : QString();
}

QPixmap pixmap(const QString& systemImage, int size, const QColor& tint, qreal devicePixelRatio, bool multicolor)
{
    // The key must hold everything that changes the pixels, the tint's alpha included; an input
    // left out would bring back a picture made for another value.
    const QString key = QStringLiteral("ovrane-symbol:%1:%2:%3:%4:%5")
                            .arg(systemImage)
                            .arg(size)
                            .arg(tint.name(QColor::HexArgb))
                            .arg(devicePixelRatio)
                            .arg(multicolor);
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    // For "star" this looks for star.multicolor.svg first, then star.svg. A plain file used this
    // way keeps its own colours, as the tinting below is skipped.
    QString path = resourcePath(multicolor ? systemImage + QStringLiteral(".multicolor") : systemImage);
    if (path.isEmpty())
        path = resourcePath(systemImage);
    QByteArray svg;
    if (QFile file(path); !path.isEmpty() && file.open(QIODevice::ReadOnly))
        svg = file.readAll();
    if (!multicolor) {
        // Our pictures draw their main parts in black: those take the tint, white details stay.
        const QByteArray colour = tint.name(QColor::HexRgb).toLatin1();
        // A plain text replacement: only the exact value "#000" in double quotes is tinted. A new
        // picture that writes black as "#000000" would stay black.
        svg.replace("\"#000\"", "\"" + colour + "\"");
        // The colour above carries no alpha, so transparency goes on the root element and fades
        // the white details too. It needs a space right after "<svg".
        if (tint.alphaF() < 1.0)
            svg.replace("<svg ", "<svg opacity=\"" + QByteArray::number(tint.alphaF()) + "\" ");
    }
    // Size 15 at a ratio of 1.5 gives 22.5, rounded to 23 pixels. The minimum of 1 avoids a null
    // image, which cannot be painted on.
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. This fill is also the whole result when the SVG is
    // absent or invalid, and that blank picture is cached like any other.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    if (renderer.isValid()) {
        // The painter lives in this block so that it has finished with the image before the
        // conversion below.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    picture = QPixmap::fromImage(image);
    // Makes the picture count in logical units, so it is laid out at about the requested size on a
    // dense screen.
    picture.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, picture);
    return picture;
}

QIcon icon(const QString& systemImage)
{
    const QString name = themeName(systemImage);
    if (!name.isEmpty() && QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    // The colour is read now and fixed in the pixmaps, so a fallback icon must be made again after
    // a palette change.
    const QColor text = QApplication::palette().color(QPalette::WindowText);
    QIcon icon;
    for (int size : {16, 24, 32, 48})
        icon.addPixmap(pixmap(systemImage, size, text));
    return icon;
}

} // namespace CatalogSymbols
