/*
 * Arranges items in wrapping rows through two static functions working on plain sizes:
 * sizeThatFits measures the block and place gives the frames. The layout overrides gather the
 * items' sizes with itemSizes and pass them to one or the other. When every item has a width, both
 * break rows at the same points, so the height announced to the parent matches the rows drawn.
 */
#include "Widgets/FlowLayout.h"

#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(int spacing, QWidget* parent) : QLayout(parent), m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt returns null once the list is empty, which ends the loop. Deleting a widget's layout
    // item leaves the widget itself alone.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

QSize FlowLayout::sizeThatFits(std::optional<int> rowLimit, const QList<QSize>& sizes, int spacing)
{
    qint64 x = 0;
    int rowHeight = 0;
    int totalHeight = 0;
    for (const QSize& size : sizes) {
        // With a limit of 100, a spacing of 6 and widths 40, 50 and 30, the second item ends at 96
        // and stays; the third would end at 132 and starts a new row.
        if (x > 0 && rowLimit && x + spacing + size.width() > *rowLimit) {
            totalHeight += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        x = x > 0 ? x + spacing + size.width() : size.width();
        rowHeight = std::max(rowHeight, size.height());
    }
    totalHeight += rowHeight;
    return {rowLimit ? *rowLimit : static_cast<int>(x), totalHeight};
}

QList<QRect> FlowLayout::place(const QRect& bounds, const QList<QSize>& sizes, int spacing)
{
    QList<QRect> frames;
    frames.reserve(sizes.size());
    int x = bounds.x();
    int y = bounds.y();
    int rowHeight = 0;
    // QRect's right() is the last pixel inside; the bound to stay within is one past it.
    const int maxX = bounds.x() + bounds.width();
    for (const QSize& size : sizes) {
        // Here x already includes the gap after the previous item, so only the width is added.
        if (x > bounds.x() && x + size.width() > maxX) {
            x = bounds.x();
            y += rowHeight + spacing;
            rowHeight = 0;
        }
        frames.append(QRect(QPoint(x, y), size));
        x += size.width() + spacing;
        rowHeight = std::max(rowHeight, size.height());
    }
    return frames;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

QList<QSize> FlowLayout::itemSizes() const
{
    QList<QSize> sizes;
    sizes.reserve(m_items.size());
    // An empty item, such as a hidden widget, still gets an entry, so sizes and frames keep the
    // indexes of m_items.
    for (QLayoutItem* item : m_items)
        sizes.append(item->isEmpty() ? QSize(0, 0) : item->sizeHint());
    return sizes;
}

int FlowLayout::heightForWidth(int width) const
{
    return sizeThatFits(width, itemSizes(), m_spacing).height();
}

QSize FlowLayout::sizeHint() const
{
    return sizeThatFits(std::nullopt, itemSizes(), m_spacing);
}

QSize FlowLayout::minimumSize() const
{
    int width = 0;
    for (const QSize& size : itemSizes())
        width = std::max(width, size.width());
    return {width, heightForWidth(width)};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QList<QRect> frames = place(rect, itemSizes(), m_spacing);
    for (int i = 0; i < m_items.size(); ++i)
        m_items[i]->setGeometry(frames[i]);
}
