/*
 * Draws one catalogue object as a grid cell or a list row, and answers tooltip requests for it.
 * Painting and tooltips both look the object up by row in the grid's model, then compute its
 * CatalogItemFacts afresh from the same insights and print settings, so a badge and its help text
 * agree. The list mode flag picks the layout in both paths, and tileRect gives both the same
 * square in the grid. Only the item size and the mode are kept between calls, and their setters
 * store the value without asking the view for a new layout or a repaint.
 */
#include "CatalogWindow/CatalogItemDelegate.h"

#include "Catalog/LibraryViewModel.h"
#include "CatalogWindow/CatalogGridView.h"
#include "CatalogWindow/CatalogItemFacts.h"
#include "CatalogWindow/CatalogItemModel.h"
#include "Views/Symbols.h"
#include "CatalogWindow/CatalogThumbnails.h"
#include "CatalogWindow/SelectionStyle.h"
#include "Store/Object3D.h"
#include "Style/StatusColor.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {

// The text colour at 6 % opacity, so the tile behind a picture follows light and dark palettes
// without a colour of its own.
QColor quaternary(const QPalette& palette)
{
    QColor fill = palette.color(QPalette::WindowText);
    fill.setAlphaF(0.06f);
    return fill;
}

// The text colour at 55 % opacity, for captions and single-tint symbols.
QColor secondary(const QPalette& palette)
{
    QColor text = palette.color(QPalette::WindowText);
    text.setAlphaF(0.55f);
    return text;
}

// The picture inside `area` (aspect kept), else the cube placeholder of `placeholderSize`.
void paintThumbnail(QPainter& painter, const QRectF& area, const std::optional<QImage>& image, int placeholderSize,
                    const QPalette& palette)
{
    // An absent image and a null one both lead to the placeholder, so a caller can pass the
    // cache's answer unchecked.
    if (image && !image->isNull()) {
        // Small pictures are enlarged as well as large ones reduced. A 200x100 image in a 108x108
        // area becomes 108x54, centred with 27 free above and below.
        const QSizeF fitted = QSizeF(image->size()).scaled(area.size(), Qt::KeepAspectRatio);
        const QRectF target(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, *image);
        return;
    }
    const QPixmap cube = Symbols::pixmap(QStringLiteral("cube"), placeholderSize, secondary(palette),
                                         painter.device()->devicePixelRatioF());
    painter.drawPixmap(QPointF(area.center().x() - placeholderSize / 2.0, area.center().y() - placeholderSize / 2.0),
                       cube);
}

} // namespace

CatalogItemDelegate::CatalogItemDelegate(CatalogGridView& grid) : QStyledItemDelegate(&grid), m_grid(grid) {}

QRectF CatalogItemDelegate::tileRect(const QRectF& item)
{
    // The side depends on the width alone. An item of 140x184 gives a square of 124 at (8, 8),
    // which leaves 52 below it for the name and the format, so a change of item height must keep
    // room for both lines.
    const qreal side = item.width() - 16;
    return QRectF(item.left() + 8, item.top() + 8, side, side);
}

QSize CatalogItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // One size for all items: neither the index nor the option is consulted.
    return m_itemSize;
}

void CatalogItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Null when the index lies outside the model's current list; nothing is drawn then.
    Object3D* object = m_grid.model().object(index);
    if (!object)
        return;
    const PersistentIdentifier identifier = object->persistentModelID();
    // Selection and focus come from the view model and the grid, not from option.state, so the
    // styling follows them even where Qt's own item state differs.
    const bool selected = m_grid.viewModel().selection().selectedObjectIDs().contains(identifier);
    const bool focused = m_grid.keyboardFocusID() == identifier;
    const QPalette& palette = option.palette;
    const CatalogItemFacts facts = CatalogItemFacts::of(*object, m_grid.viewModel().insights(), m_grid.printSettings());
    const std::optional<QImage> image = CatalogThumbnails::shared().cachedThumbnailImage(*object);
    const QRectF item = QRectF(option.rect);
    const qreal dpr = painter->device()->devicePixelRatioF();

    // The view's painter goes on to other items, so the pen, brush, font and render hints changed
    // below, including those set in paintThumbnail, must be undone. A return added before the
    // matching restore would leak them.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QFont callout = option.font;
    QFont caption = option.font;
    caption.setPointSizeF(caption.pointSizeF() * 0.85);

    if (!m_listMode) {
        // Drawing order is stacking order: the selection background goes under the tile and the
        // text, and the overlay at the end goes over them.
        SelectionStyle::paintBackground(*painter, item, selected, cellCornerRadius, palette);
        const QRectF tile = tileRect(item);
        painter->setPen(Qt::NoPen);
        painter->setBrush(quaternary(palette));
        painter->drawRoundedRect(tile, 12, 12);
        // The cube takes 40 % of the tile's width, at most 44: a tile of 100 gives 40, while one
        // of 124 would give 49.6 and is held at 44.
        paintThumbnail(*painter, tile.adjusted(8, 8, -8, -8), image, int(std::min(tile.width() * 0.4, 44.0)), palette);
        // Each badge has its own corner, so all three can show at once: missing at the top right,
        // location at the bottom right, readiness at the bottom left. helpEvent tests the same
        // corners, so moving a badge means changing both.
        if (facts.isMissing) {
            const ThumbnailBadge badge{QStringLiteral("exclamationmark.triangle.fill"), 16, true, std::nullopt};
            badge.paint(*painter, QPointF(tile.right() - badge.side(), tile.top()), palette);
        }
        if (facts.location) {
            const ThumbnailBadge badge{FileLocationKinds::systemImage(*facts.location), 11, false, std::nullopt};
            badge.paint(*painter, QPointF(tile.right() - badge.side(), tile.bottom() - badge.side()), palette);
        }
        if (facts.readiness) {
            const ThumbnailBadge badge{facts.readiness->systemImage(), 11, false, facts.readiness->statusRole()};
            badge.paint(*painter, QPointF(tile.left(), tile.bottom() - badge.side()), palette);
        }
        painter->setPen(palette.color(QPalette::WindowText));
        painter->setFont(callout);
        const QFontMetricsF nameMetrics(callout);
        // One line as wide as the tile. Eliding in the middle keeps the start and the end of a
        // long name, where similar names often differ.
        const QRectF nameRect(item.left() + 8, tile.bottom() + 8, item.width() - 16, nameMetrics.height());
        painter->drawText(nameRect, Qt::AlignHCenter | Qt::AlignVCenter,
                          nameMetrics.elidedText(object->name(), Qt::ElideMiddle, nameRect.width()));
        painter->setFont(caption);
        painter->setPen(secondary(palette));
        const QRectF formatRect(nameRect.left(), nameRect.bottom() + 2, nameRect.width(), QFontMetricsF(caption).height());
        painter->drawText(formatRect, Qt::AlignHCenter | Qt::AlignVCenter, object->fileFormat().displayName());
        SelectionStyle::paintOverlay(*painter, item, selected, focused, cellCornerRadius, palette);
    } else {
        SelectionStyle::paintBackground(*painter, item, selected, rowCornerRadius, palette);
        const QRectF tile(item.left() + 12, item.center().y() - 18, 36, 36);
        painter->setPen(Qt::NoPen);
        painter->setBrush(quaternary(palette));
        painter->drawRoundedRect(tile, 6, 6);
        paintThumbnail(*painter, tile.adjusted(4, 4, -4, -4), image, 18, palette);
        // The free right edge, moved leftwards as things are drawn. A row ending at 400 starts it
        // at 388; the first symbol is drawn at 373 and leaves the edge at 363, the second at 348
        // and leaves it at 338. An absent symbol takes no room.
        qreal right = item.right() - 12;
        const int symbol = 15;
        // Captures by reference because each call must move the shared edge for the next symbol
        // and for the format text.
        auto drawSymbol = [&](const QString& name, const QColor& tint, bool multicolor) {
            right -= symbol;
            painter->drawPixmap(QPointF(right, item.center().y() - symbol / 2.0),
                                Symbols::pixmap(name, symbol, tint, dpr, multicolor));
            right -= 10;
        };
        // The first one drawn ends up rightmost, so the order of these three tests is the order on
        // screen, read from right to left.
        if (facts.isMissing)
            drawSymbol(QStringLiteral("exclamationmark.triangle.fill"), QColor(), true);
        if (facts.readiness)
            drawSymbol(facts.readiness->systemImage(),
                       StatusColor(facts.readiness->statusRole()).resolve(StatusColor::Environment::fromPalette(palette)),
                       false);
        if (facts.location)
            drawSymbol(FileLocationKinds::systemImage(*facts.location), secondary(palette), false);
        painter->setFont(caption);
        painter->setPen(secondary(palette));
        const QString format = object->fileFormat().displayName();
        // The format is measured first and takes just its own width, so the name can have all the
        // room that remains.
        const qreal formatWidth = QFontMetricsF(caption).horizontalAdvance(format);
        const QRectF formatRect(right - formatWidth, item.top(), formatWidth, item.height());
        painter->drawText(formatRect, Qt::AlignVCenter | Qt::AlignRight, format);
        painter->setFont(callout);
        painter->setPen(palette.color(QPalette::WindowText));
        // Leaves a gap of 12 on both sides of the name. With the row at 0 the tile ends at 48; if
        // the format starts at 300, the width is 300 - 12 - 48 - 12 = 228, and the name runs from
        // 60 to 288.
        const QRectF nameRect(tile.right() + 12, item.top(), formatRect.left() - 12 - tile.right() - 12, item.height());
        painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetricsF(callout).elidedText(object->name(), Qt::ElideMiddle, nameRect.width()));
        SelectionStyle::paintOverlay(*painter, item, selected, focused, rowCornerRadius, palette);
    }
    painter->restore();
}

bool CatalogItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    Object3D* object = m_grid.model().object(index);
    // Other help events, and places without an object, keep Qt's default handling.
    if (!object || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const CatalogItemFacts facts = CatalogItemFacts::of(*object, m_grid.viewModel().insights(), m_grid.printSettings());
    // The help text of the badge under the pointer, else the object's description.
    QString help = CatalogItemFacts::accessibilityLabel(*object, facts);
    // Badge areas are tested in the grid only; a list row shows the full description wherever the
    // pointer is.
    if (!m_listMode) {
        const QRectF tile = tileRect(QRectF(option.rect));
        const QPointF at = event->pos();
        // These areas are constants, not taken from ThumbnailBadge::side(), so a change of badge
        // size in paint needs a matching change here. For a tile from 8 to 132, the missing area
        // covers x from 100 to 132 and y from 8 to 40.
        const qreal corner = 28;
        if (facts.isMissing && QRectF(tile.right() - 32, tile.top(), 32, 32).contains(at))
            help = CatalogItemFacts::missingHelp();
        else if (facts.location && QRectF(tile.right() - corner, tile.bottom() - corner, corner, corner).contains(at))
            help = FileLocationKinds::title(*facts.location);
        else if (facts.readiness && QRectF(tile.left(), tile.bottom() - corner, corner, corner).contains(at))
            help = facts.readiness->title();
    }
    QToolTip::showText(event->globalPos(), help, view);
    return true;
}
