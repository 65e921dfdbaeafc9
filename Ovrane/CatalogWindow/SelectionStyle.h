#pragma once

#include "Resources/StatusRole.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

// The catalogue's one look for selection, keyboard focus and status symbols.
namespace SelectionColor {

enum class Role { fill, indicator, focusRing };

// fill: the accent (the palette's highlight) at 0.15, 0.3 with increased contrast; indicator:
// the accent; focusRing: the keyboard focus colour, opaque.
QColor resolve(Role role, const QPalette& palette, bool increasedContrast = false);

} // namespace SelectionColor

namespace SelectionStyle {

// Under the content: the selection fill (only when selected).
void paintBackground(QPainter& painter, const QRectF& rect, bool isSelected, qreal cornerRadius,
                     const QPalette& palette, bool increasedContrast = false);
// Over the content: the 2-pixel selection outline when selected, and the 3-pixel focus ring
// 3 pixels outside the content (corner radius + 3) when it has keyboard focus.
void paintOverlay(QPainter& painter, const QRectF& rect, bool isSelected, bool hasKeyboardFocus, qreal cornerRadius,
                  const QPalette& palette);

} // namespace SelectionStyle

// The small round symbol badge laid over thumbnails: the symbol (multicolour, in a status
// colour, or in the text colour), 4 pixels of room, a disc of the control background with a
// 0.5-pixel separator border, and 4 pixels more outside the disc.
struct ThumbnailBadge {
    QString systemImage;
    int symbolSize = 12; // the font size of the symbol, in pixels
    bool isMulticolor = false;
    std::optional<StatusRole> role;

    // The whole badge's side: symbol + 2 × 4 + 2 × 4.
    int side() const { return symbolSize + 16; }
    // Draws the badge with its top-left corner at `topLeft`.
    void paint(QPainter& painter, const QPointF& topLeft, const QPalette& palette) const;
};
