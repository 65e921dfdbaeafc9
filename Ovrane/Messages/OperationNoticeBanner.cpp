/*
 * Draws a rounded notice bar and ties its visibility to the notice held by a CatalogStatus. follow
 * does the tying: a change of the status fills the labels through setNotice, shows the bar and
 * raises an accessibility alert, or hides the bar when no notice is left. The OK button hides
 * nothing itself; it emits dismissed, follow's connection clears the notice in the status, and the
 * status's signal brings the hiding.
 */
#include "Messages/OperationNoticeBanner.h"

#include "Catalog/CatalogStatus.h"
#include "Resources/AppResources.h"
#include "Views/Symbols.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPointer>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

OperationNoticeBanner::OperationNoticeBanner(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("notice.banner"));
    setAccessibleName(QStringLiteral("notice.banner"));
    auto* row = new QHBoxLayout(this);
    // 12 outside the background, then 12 × 8 inside it.
    row->setContentsMargins(24, 8, 24, 8);
    row->setSpacing(12);
    m_icon = new QLabel(this);
    m_icon->setPixmap(Symbols::pixmap(QStringLiteral("info.circle"), 16, palette().color(QPalette::Highlight),
                                      devicePixelRatioF()));
    m_icon->setAlignment(Qt::AlignTop);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    QFont caption = m_text->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.9);
    m_text->setFont(caption);
    m_text->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(m_title);
    texts->addWidget(m_text);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    m_dismiss = new QPushButton(AppResources::text("OK"), this);
    m_dismiss->setObjectName(QStringLiteral("notice.dismiss"));
    m_dismiss->setAccessibleName(QStringLiteral("notice.dismiss"));
    row->addWidget(m_dismiss, 0, Qt::AlignTop);
    connect(m_dismiss, &QPushButton::clicked, this, &OperationNoticeBanner::dismissed);
}

void OperationNoticeBanner::follow(CatalogStatus& status)
{
    // The pointer turns null if the status goes first; both handlers then do nothing.
    QPointer<CatalogStatus> followed(&status);
    const auto show = [this, followed] {
        if (!followed)
            return;
        if (const std::optional<OperationNotice>& notice = followed->operationNotice()) {
            setNotice(*notice);
            setVisible(true);
            // Sent after setNotice has written the accessible description, so that the alert finds
            // the new text.
            QAccessibleEvent event(this, QAccessible::Alert);
            QAccessible::updateAccessibility(&event);
        } else {
            setVisible(false);
        }
    };
    connect(&status, &CatalogStatus::operationNoticeChanged, this, show);
    connect(this, &OperationNoticeBanner::dismissed, &status, [followed] {
        if (followed)
            followed->setOperationNotice(std::nullopt);
    });
    // A notice set before this call has no signal to come, so the first state is read by hand;
    // without a notice this hides the bar.
    show();
}

void OperationNoticeBanner::setNotice(const OperationNotice& notice)
{
    m_title->setText(notice.title());
    m_text->setText(notice.message);
    setAccessibleDescription(announcement(notice));
}

QString OperationNoticeBanner::announcement(const OperationNotice& notice)
{
    return notice.title() + QStringLiteral(". ") + notice.message;
}

QString OperationNoticeBanner::title() const
{
    return m_title->text();
}

QString OperationNoticeBanner::text() const
{
    return m_text->text();
}

void OperationNoticeBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor bar = palette().color(QPalette::AlternateBase);
    painter.setPen(QPen(palette().color(QPalette::Mid), 0.5));
    painter.setBrush(bar);
    // The 12.5 is the outer margin of 12 plus half a pixel, which keeps the thin outline inside
    // the widget: in a banner 400 wide and 60 high the shape runs from 12.5 to 387.5 across and
    // from 0.5 to 59.5 down.
    painter.drawRoundedRect(QRectF(rect()).adjusted(12.5, 0.5, -12.5, -0.5), 12, 12);
}
