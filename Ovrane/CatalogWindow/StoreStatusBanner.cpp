/*
 * Lays out a tinted warning strip with a symbol, two lines of text and two buttons. The banner
 * decides nothing itself: each click is handed to a callback given at construction, and one flag
 * picks the detail line. The symbol's warning colour is resolved once in the constructor, the
 * background's at every paint.
 */
#include "CatalogWindow/StoreStatusBanner.h"

#include "Resources/AppResources.h"
#include "Style/StatusColor.h"
#include "Views/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

} // namespace

StoreStatusBanner::StoreStatusBanner(bool isTemporary, std::function<void()> openSettings,
                                     std::function<void()> relaunch, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("store.banner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    const QColor warning = StatusColor(StatusRole::warning).resolve(StatusColor::Environment::fromPalette(palette()));
    auto* icon = new QLabel(this);
    icon->setPixmap(Symbols::pixmap(QStringLiteral("exclamationmark.icloud.fill"), 22, warning,
                                    devicePixelRatioF()));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(AppResources::text("Synchronisation cloud indisponible"), this);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    m_detail = new QLabel(detailText(isTemporary), this);
    QFont caption = m_detail->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.9);
    m_detail->setFont(caption);
    texts->addWidget(title);
    texts->addWidget(m_detail);
    row->addLayout(texts);
    // Takes up the spare width, which keeps the texts at the left and the buttons at the right.
    row->addStretch(1);
    auto* settings = new QPushButton(AppResources::text("Réglages…"), this);
    settings->setObjectName(QStringLiteral("store.banner.settings"));
    auto* retry = new QPushButton(AppResources::text("Relancer et réessayer"), this);
    retry->setObjectName(QStringLiteral("store.banner.relaunch"));
    retry->setDefault(true);
    row->addWidget(settings);
    row->addWidget(retry);
    // The callback is copied into the lambda, so it lives as long as the connection. It is tested
    // first because calling an empty std::function throws; without a callback the click does
    // nothing.
    connect(settings, &QPushButton::clicked, this, [openSettings] {
        if (openSettings)
            openSettings();
    });
    connect(retry, &QPushButton::clicked, this, [relaunch] {
        if (relaunch)
            relaunch();
    });
    // Joins both lines into one name for assistive tools, so it has to come after the labels have
    // their text.
    setAccessibleName(title->text() + QStringLiteral(", ") + m_detail->text());
}

QString StoreStatusBanner::detailText(bool isTemporary)
{
    return isTemporary ? AppResources::text("Base temporaire : rien de cette session ne sera enregistré.")
                       : AppResources::text("Les modifications de cette session restent uniquement sur cet ordinateur.");
}

QString StoreStatusBanner::detail() const
{
    return m_detail->text();
}

// At an opacity of 0.12 the tint lets the background behind it show through. The frame's own
// painting is not called, so no border is drawn; the labels and buttons paint themselves on top.
void StoreStatusBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor tint = StatusColor(StatusRole::warning).resolve(StatusColor::Environment::fromPalette(palette()));
    tint.setAlphaF(0.12f);
    painter.fillRect(rect(), tint);
}
