/*
 * Resolves a symbol name to an icon or a picture. icon() prefers the desktop theme's icon and
 * otherwise wraps the name in an engine that draws nothing until a view asks for a size and a
 * mode. The engine then picks a palette colour and calls pixmap(), which recolours the SVG's text,
 * renders it and shares the result through QPixmapCache. The palette and the pixmaps need a
 * running QApplication, so none of this drawing can happen before it exists.
 */
#include "Views/Symbols.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace Symbols {

namespace {

QString multicolorName(const QString& name)
{
    return name + QStringLiteral(".multicolor");
}

// Draws one of our symbols at whatever size a view asks, in the palette's colour for the
// icon's mode, so a scaled or disabled icon stays sharp and follows the theme.
class SymbolIconEngine : public QIconEngine {
public:
    // The second initializer reads m_name, so m_name must stay declared before m_multicolor:
    // members are built in declaration order. The lookup is done once here, not at each paint.
    explicit SymbolIconEngine(QString name)
        : m_name(std::move(name)), m_multicolor(!resourcePath(multicolorName(m_name)).isEmpty())
    {
    }

    QIconEngine* clone() const override { return new SymbolIconEngine(m_name); }
    QString key() const override { return QStringLiteral("OvraneSymbol"); }
    QString iconName() override { return m_name; }
    // Holds because icon() builds an engine only after it has found a drawing for the name.
    bool isNull() override { return false; }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48)};
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        // Read at each request rather than kept, so a theme change shows at the next paint. The
        // tint is part of the cache key in pixmap(), so a picture in the old colour is not reused.
        const QPalette palette = QApplication::palette();
        QColor tint = palette.color(QPalette::Active, QPalette::WindowText);
        if (mode == QIcon::Disabled)
            tint = palette.color(QPalette::Disabled, QPalette::WindowText);
        else if (mode == QIcon::Selected)
            tint = palette.color(QPalette::Active, QPalette::HighlightedText);
        // The picture is square, so the shorter side decides: a request for 32 by 16 gives a
        // picture of size 16.
        return Symbols::pixmap(m_name, qMin(size.width(), size.height()), tint, scale, m_multicolor);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // A painter that is not active has no device; it is then treated as an ordinary screen.
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap picture = scaledPixmap(rect.size(), mode, state, scale);
        // The picture holds device pixels: 32 of them at scale 2 cover 16 logical ones. It is
        // placed by its logical size around the middle of the rect, so an oblong rect does not
        // stretch it.
        const QSize logical = picture.deviceIndependentSize().toSize();
        painter->drawPixmap(QRect(rect.center() - QPoint(logical.width() / 2, logical.height() / 2), logical), picture);
    }

private:
    QString m_name;
    bool m_multicolor;
};

} // namespace

// The table is built at the first call. A name it lacks gives an empty string, which sends icon()
// to our own drawing; several symbols may share one theme icon, as "doc" and "doc.text" do.
QString themeName(const QString& name)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find")},
        {QStringLiteral("star"), QStringLiteral("starred")},
        {QStringLiteral("doc"), QStringLiteral("text-x-generic")},
        {QStringLiteral("doc.text"), QStringLiteral("text-x-generic")},
        {QStringLiteral("info.circle"), QStringLiteral("dialog-information")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning")},
        {QStringLiteral("network"), QStringLiteral("network-workgroup")},
        {QStringLiteral("internaldrive"), QStringLiteral("drive-harddisk")},
        {QStringLiteral("internaldrive.fill"), QStringLiteral("drive-harddisk")},
        {QStringLiteral("externaldrive.fill"), QStringLiteral("drive-removable-media")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("document-open-recent")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("questionmark.folder"), QStringLiteral("folder")},
        {QStringLiteral("tag"), QStringLiteral("tag")},
        {QStringLiteral("plus"), QStringLiteral("list-add")},
        {QStringLiteral("arrow.up.arrow.down"), QStringLiteral("view-sort")},
        {QStringLiteral("list.bullet"), QStringLiteral("view-list-details")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral("view-grid")},
        {QStringLiteral("paintpalette"), QStringLiteral("preferences-desktop-color")},
        {QStringLiteral("arrow.up.right"), QStringLiteral("go-up")},
    };
    return names.value(name);
}

QString resourcePath(const QString& name)
{
    if (name.isEmpty())
        return {};
    // The empty string doubles as "no such picture", so callers test the result instead of the
    // disk.
    const QString path = QStringLiteral(":/OvraneCore/symbols/%1.svg").arg(name);
    return QFile::exists(path) ? path : QString();
}

QPixmap pixmap(const QString& name, int size, const QColor& tint, qreal devicePixelRatio, bool multicolor)
{
    // Whatever changes the picture must be in the key, or one caller would get another's picture.
    // The colour is written with its alpha: "star" at 16 in opaque black at ratio 2 starts
    // "ovrane-symbol:star:16:#ff000000:2".
    const QString key = QStringLiteral("ovrane-symbol:%1:%2:%3:%4:%5")
                            .arg(name)
                            .arg(size)
                            .arg(tint.name(QColor::HexArgb))
                            .arg(devicePixelRatio)
                            .arg(multicolor);
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    // A multicolour picture that was asked for but does not exist falls back to the plain one.
    // `tinted` records which was taken, because only the plain one may be recoloured.
    QString path = multicolor ? resourcePath(multicolorName(name)) : QString();
    const bool tinted = path.isEmpty();
    if (tinted)
        path = resourcePath(name);
    QByteArray svg;
    // A missing file leaves `svg` empty; the renderer is then invalid and the result is a
    // transparent picture of the size asked for, cached like the others.
    if (QFile file(path); !path.isEmpty() && file.open(QIODevice::ReadOnly))
        svg = file.readAll();
    if (tinted) {
        // Our pictures draw their main parts in black: those take the tint, other colours stay.
        const QByteArray colour = tint.name(QColor::HexRgb).toLatin1();
        // The quotes are part of the match, so only an attribute written exactly "#000" is
        // recoloured; "#000000" or a colour inside a style attribute stays black.
        svg.replace("\"#000\"", "\"" + colour + "\"");
        // HexRgb drops the alpha, so it goes on the root element as an opacity and fades the
        // coloured details too. An alpha of 128 out of 255 gives opacity="0.501961".
        if (tint.alphaF() < 1.0)
            svg.replace("<svg ", "<svg opacity=\"" + QByteArray::number(tint.alphaF()) + "\" ");
    }
    // Size 16 at ratio 1.5 gives 24 pixels. The minimum of 1 keeps a size of zero from making a
    // null image, which cannot be painted on.
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, and the drawing does not cover all of it.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    if (renderer.isValid()) {
        // The painter lives in this block so that it has ended before the image is converted.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    picture = QPixmap::fromImage(image);
    picture.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, picture);
    return picture;
}

QIcon icon(const QString& name)
{
    const QString theme = themeName(name);
    // The table only proposes a name; the installed theme may still lack it, and our drawing is
    // then used.
    if (!theme.isEmpty() && QIcon::hasThemeIcon(theme))
        return QIcon::fromTheme(theme);
    if (resourcePath(name).isEmpty() && resourcePath(multicolorName(name)).isEmpty())
        return {};
    // QIcon takes ownership of the engine.
    return QIcon(new SymbolIconEngine(name));
}

} // namespace Symbols
