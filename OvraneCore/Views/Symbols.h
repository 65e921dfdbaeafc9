#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The symbols every window draws, named like "star", "cube" or "exclamationmark.triangle.fill".
// Icons come from the desktop's icon theme when it has a counterpart, else from our own SVGs
// (compiled into the resources under ":/OvraneCore/symbols"), drawn in the palette's text
// colour so they follow a light or dark theme. Tinted pictures (badges, placeholders, sidebar
// rows) always come from our SVGs, drawn in the colour asked for, so their shapes match
// whatever the theme is.
//
// Our SVGs draw their main parts in black ("#000"): those take the tint; white and coloured
// details keep their colour. A symbol may also have a multicolour drawing ("<name>.multicolor"),
// which is never tinted: icons use it when it exists (a status seal keeps its green).
namespace Symbols {

// The freedesktop icon name standing in for a symbol, empty when there is none.
QString themeName(const QString& name);
// The resource path of our own picture of a symbol, empty when we have none.
QString resourcePath(const QString& name);
// The theme's icon, else ours tinted with the palette's text colour (its disabled and
// selected colours for those modes); a null icon for a symbol we cannot draw.
QIcon icon(const QString& name);
inline QIcon icon(const char* name) { return icon(QLatin1String(name)); }
// Our picture of a symbol, `size` logical pixels square, its black parts drawn in `tint`
// (a multicolour picture, when asked for and drawn, keeps its own colours). Cached.
QPixmap pixmap(const QString& name, int size, const QColor& tint, qreal devicePixelRatio = 1.0,
               bool multicolor = false);

} // namespace Symbols
