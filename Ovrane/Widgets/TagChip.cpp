/*
 * Builds a capsule from a shortened label and a flat remove button, and paints its background. The
 * constructor does all the fitting once, as the text is not changed afterwards. A click is only
 * passed on as removeRequested; the removal is left to the listener.
 */
#include "Widgets/TagChip.h"

#include "Resources/AppResources.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

TagChip::TagChip(const QString& text, QWidget* parent) : QWidget(parent), m_text(text)
{
    setMaximumWidth(maximumWidth);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(4);

    auto* label = new QLabel(this);
    QFont caption = label->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    label->setFont(caption);
    // Without this, a tag that looks like HTML would be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setToolTip(text);
    m_remove = new QToolButton(this);
    m_remove->setAutoRaise(true);
    m_remove->setText(QStringLiteral("✕"));
    m_remove->setIcon(QIcon::fromTheme(QStringLiteral("window-close")));
    m_remove->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_remove->setAccessibleName(AppResources::text("Retirer le tag %1").arg(text));
    m_remove->setCursor(Qt::PointingHandCursor);
    QFont small = caption;
    small.setPointSizeF(caption.pointSizeF() * 0.85);
    // Must come before the size hint is read below, since the hint depends on the font.
    m_remove->setFont(small);

    // The text takes what the chip's width leaves, shortened in the middle.
    const int room = maximumWidth - 16 - 4 - m_remove->sizeHint().width();
    // The 16 is the two side margins and the 4 the gap: a button 20 wide leaves 220 - 16 - 4 - 20
    // = 180.
    label->setText(QFontMetrics(caption).elidedText(text, Qt::ElideMiddle, room));
    layout->addWidget(label);
    layout->addWidget(m_remove);
    connect(m_remove, &QToolButton::clicked, this, &TagChip::removeRequested);
}

void TagChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Highlight);
    fill.setAlphaF(0.22);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = bounds.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(bounds, radius, radius);
}
