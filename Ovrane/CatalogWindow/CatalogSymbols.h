#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The symbols the catalogue window draws, named like the design's symbols ("star", "cube",
// "exclamationmark.triangle.fill"…). Icons come from the desktop's icon theme when it has a
// counterpart, else from our own SVGs in the resources, so the window looks the same without
// a theme. Tinted pictures (badges, placeholders) always come from our SVGs, drawn in the
// colour asked for: their shapes then match whatever the theme is.
namespace CatalogSymbols {

// The freedesktop icon name standing in for a symbol, empty when there is none.
QString themeName(const QString& systemImage);
// The resource path of our own picture of a symbol (empty when we have none).
QString resourcePath(const QString& systemImage);
// The theme's icon, else ours tinted with the palette's text colour.
QIcon icon(const QString& systemImage);
// Our picture of a symbol, `size` logical pixels square, its black parts drawn in `tint`
// (multicolour symbols keep their own colours). Cached.
QPixmap pixmap(const QString& systemImage, int size, const QColor& tint, qreal devicePixelRatio = 1.0,
               bool multicolor = false);

} // namespace CatalogSymbols
