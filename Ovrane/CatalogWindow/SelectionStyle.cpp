/*
 * Paints the selected and focused look of an item and the round badge on a thumbnail, with colours
 * derived from the palette passed in. The background and the overlay are separate calls so that a
 * caller can draw its content between them. Each painting function saves the painter and restores
 * it, so pens, brushes and hints do not leak into the caller's drawing.
 */
#include "CatalogWindow/SelectionStyle.h"

#include "Views/Symbols.h"
#include "Style/StatusColor.h"

#include <QPainter>
#include <QPainterPath>

namespace SelectionColor {

QColor resolve(Role role, const QPalette& palette, bool increasedContrast)
{
    // Read from the active group, so the accent does not change to the palette's inactive
    // highlight when the window loses focus.
    QColor accent = palette.color(QPalette::Active, QPalette::Highlight);
    switch (role) {
    case Role::fill:
        // Only the fill depends on contrast, which is why the overlay resolves its colours without
        // passing it.
        accent.setAlphaF(increasedContrast ? 0.3f : 0.15f);
        return accent;
    case Role::indicator:
        return accent;
    case Role::focusRing: {
        // The keyboard focus colour of the desktop is its accent, brightened a little so the
        // ring stands apart from the outline it surrounds.
        QColor ring = accent.lighter(125);
        ring.setAlphaF(1.0f);
        return ring;
    }
    }
    return accent;
}

} // namespace SelectionColor

namespace SelectionStyle {

void paintBackground(QPainter& painter, const QRectF& rect, bool isSelected, qreal cornerRadius,
                     const QPalette& palette, bool increasedContrast)
{
    if (!isSelected)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SelectionColor::resolve(SelectionColor::Role::fill, palette, increasedContrast));
    painter.drawRoundedRect(rect, cornerRadius, cornerRadius);
    painter.restore();
}

void paintOverlay(QPainter& painter, const QRectF& rect, bool isSelected, bool hasKeyboardFocus, qreal cornerRadius,
                  const QPalette& palette)
{
    if (!isSelected && !hasKeyboardFocus)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    if (isSelected) {
        // The line is centred on the edge.
        painter.setPen(QPen(SelectionColor::resolve(SelectionColor::Role::indicator, palette), 2));
        painter.drawRoundedRect(rect, cornerRadius, cornerRadius);
    }
    if (hasKeyboardFocus) {
        // The outline's 2-wide pen reaches 1 outside `rect`; the ring's 3-wide pen, centred 3 out,
        // covers 1.5 to 4.5. That leaves a gap of 0.5 between them, and the caller needs 4.5 of
        // free space around `rect`. The radius grows by the same 3 to keep the corners parallel.
        const QRectF ring = rect.adjusted(-3, -3, 3, 3);
        painter.setPen(QPen(SelectionColor::resolve(SelectionColor::Role::focusRing, palette), 3));
        painter.drawRoundedRect(ring, cornerRadius + 3, cornerRadius + 3);
    }
    painter.restore();
}

} // namespace SelectionStyle

void ThumbnailBadge::paint(QPainter& painter, const QPointF& topLeft, const QPalette& palette) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The 8 extra leave 4 on each side of the symbol, matching the offset it is drawn at: a symbol
    // of 12 sits in a disc of 20.
    const qreal disc = symbolSize + 8;
    const QRectF circle(topLeft.x() + 4, topLeft.y() + 4, disc, disc);
    painter.setBrush(palette.color(QPalette::Base));
    QColor separator = palette.color(QPalette::WindowText);
    separator.setAlphaF(0.25f);
    painter.setPen(QPen(separator, 0.5));
    // Drawn inside the circle: the border's half width in from the edge.
    painter.drawEllipse(circle.adjusted(0.25, 0.25, -0.25, -0.25));
    // A badge without a role takes the plain text colour.
    const QColor tint = role ? StatusColor(*role).resolve(StatusColor::Environment::fromPalette(palette))
                             : palette.color(QPalette::WindowText);
    const QPixmap symbol = Symbols::pixmap(systemImage, symbolSize, tint, painter.device()->devicePixelRatioF(),
                                           isMulticolor);
    painter.drawPixmap(QPointF(circle.x() + 4, circle.y() + 4), symbol);
    painter.restore();
}
