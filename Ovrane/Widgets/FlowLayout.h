#pragma once

#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>

#include <optional>

// Lays its items in rows from the leading edge, wrapping to a new row when the next item would
// pass the width; `spacing` is both the gap between neighbours and between rows. Items take
// their ideal size (size hint); an item that is the first of its row never wraps, so one wider
// than the bounds sits alone on its row and overflows it.
class FlowLayout : public QLayout {
    Q_OBJECT
public:
    explicit FlowLayout(int spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    // The size the items need within a row limit (none: one row). The width is the limit when
    // there is one, else the row's width.
    static QSize sizeThatFits(std::optional<int> rowLimit, const QList<QSize>& sizes, int spacing);
    // Each item's frame within the bounds.
    static QList<QRect> place(const QRect& bounds, const QList<QSize>& sizes, int spacing);

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QSize> itemSizes() const;

    QList<QLayoutItem*> m_items;
    int m_spacing;
};
