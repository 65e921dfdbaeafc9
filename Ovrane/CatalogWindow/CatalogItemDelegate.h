#pragma once

#include "Printing/PrintSettings.h"

#include <QSize>
#include <QStyledItemDelegate>

#include <optional>

class CatalogGridView;

// Paints a grid cell or a list row: the thumbnail (or the cube placeholder), the name, the
// format, the missing, location and readiness badges, and the selection styling. Drawing never
// reads a model file nor decodes: the picture comes from the thumbnail cache, which decodes
// off the GUI thread and says when a picture is ready.
class CatalogItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr qreal cellCornerRadius = 14;
    static constexpr qreal rowCornerRadius = 8;

    explicit CatalogItemDelegate(CatalogGridView& grid);

    void setItemSize(QSize size) { m_itemSize = size; }
    QSize itemSize() const { return m_itemSize; }
    void setListMode(bool list) { m_listMode = list; }
    bool isListMode() const { return m_listMode; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where the cell's square tile lies inside its item rectangle.
    static QRectF tileRect(const QRectF& item);

private:
    CatalogGridView& m_grid;
    QSize m_itemSize{140, 184};
    bool m_listMode = false;
};
