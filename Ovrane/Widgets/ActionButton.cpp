/*
 * Lays out and paints a push button whose title wraps. The size methods and paintEvent share
 * padding() and symbolWidth(), and measuring and drawing use the same text flags, so the height
 * reported for a width fits the lines painted at it.
 */
#include "Widgets/ActionButton.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace {

constexpr int textFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;

} // namespace

ActionButton::ActionButton(const QIcon& icon, const QString& text, QWidget* parent) : QPushButton(icon, text, parent)
{
    setFlat(true);
    // As tall as its lines at the width it is given.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QMargins ActionButton::padding() const
{
    const int margin = style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, this);
    // Integer division: a style margin of 5 gives 5 at the sides and 5 / 2 + 2 = 4 above and
    // below.
    return {margin, margin / 2 + 2, margin, margin / 2 + 2};
}

int ActionButton::symbolWidth() const
{
    // The gap after the symbol is one average character, so it grows with the font.
    return icon().isNull() ? 0 : iconSize().width() + fontMetrics().averageCharWidth();
}

QRect ActionButton::textBounds(int textWidth) const
{
    // A width below 1 can come from a layout with less room than padding and symbol take. The tall
    // rectangle leaves the width alone to decide the wrapping.
    return fontMetrics().boundingRect(QRect(0, 0, std::max(textWidth, 1), 100000), textFlags, text());
}

QSize ActionButton::sizeHint() const
{
    // On one line when there is room for it.
    const QMargins margins = padding();
    const QSize line = fontMetrics().size(Qt::TextSingleLine, text());
    const int height = std::max(line.height(), icon().isNull() ? 0 : iconSize().height());
    return {margins.left() + symbolWidth() + line.width() + margins.right(), margins.top() + height + margins.bottom()};
}

QSize ActionButton::minimumSizeHint() const
{
    // As narrow as the longest word.
    const QMargins margins = padding();
    int widest = 0;
    for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, fontMetrics().horizontalAdvance(word));
    return {margins.left() + symbolWidth() + widest + margins.right(), sizeHint().height()};
}

int ActionButton::heightForWidth(int width) const
{
    const QMargins margins = padding();
    // With a width of 200, side margins of 5 and a symbol width of 23, the text gets 167.
    const int textWidth = width - margins.left() - margins.right() - symbolWidth();
    const int height = std::max(textBounds(textWidth).height(), icon().isNull() ? 0 : iconSize().height());
    return margins.top() + height + margins.bottom();
}

void ActionButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The panel (pressed, hovered, focused) as the style draws it, without its own label.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    const QMargins margins = padding();
    const QRect content = rect().marginsRemoved(margins);
    const QIcon::Mode mode = !isEnabled() ? QIcon::Disabled : (underMouse() ? QIcon::Active : QIcon::Normal);
    if (!icon().isNull()) {
        // Centred vertically: a 16-pixel symbol in content 40 high starts 12 below its top.
        const QRect symbol(content.left(), content.top() + (content.height() - iconSize().height()) / 2, iconSize().width(),
                           iconSize().height());
        icon().paint(&painter, symbol, Qt::AlignCenter, mode, isChecked() ? QIcon::On : QIcon::Off);
    }
    // Leaves the same text width that heightForWidth measured, so lines break where they were
    // counted.
    const QRect title = content.adjusted(symbolWidth(), 0, 0, 0);
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(title, textFlags, text());
}
