/*
 * Lays out a centred placeholder whose symbol, texts and buttons can be replaced while it is on
 * screen. Setting the content updates the labels, the accessibility texts and the symbol together.
 * The symbol is a pixmap tinted from the palette, so it is drawn again when the content or the
 * palette changes. Buttons are kept both in the row and in a list, and the two have to be changed
 * together.
 */
#include "CatalogWindow/EmptyStateView.h"

#include "Views/Symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

EmptyStateView::EmptyStateView(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(8);
    // This stretch and the equal one at the end share the spare height, which keeps the block in
    // the middle.
    column->addStretch(1);
    m_symbol = new QLabel(this);
    m_symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    m_title = new QLabel(this);
    // Plain text shows a title holding markup characters as it is written.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_title->setObjectName(QStringLiteral("emptyState.title"));
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_message->setWordWrap(true);
    m_message->setMaximumWidth(messageWidth);
    m_message->setForegroundRole(QPalette::PlaceholderText);
    m_message->setObjectName(QStringLiteral("emptyState.message"));
    // Without an alignment of its own the label gets the height its wrapped lines need.
    auto* messageRow = new QHBoxLayout;
    // The message outweighs each side 100 to 1, so it takes nearly all of a narrow row. In a wide
    // one it stops at `messageWidth` and the sides share the rest.
    messageRow->addStretch(1);
    messageRow->addWidget(m_message, 100);
    messageRow->addStretch(1);
    column->addLayout(messageRow);
    column->addSpacing(6);
    m_buttonRow = new QHBoxLayout;
    m_buttonRow->setSpacing(8);
    column->addLayout(m_buttonRow);
    m_buttonRow->setAlignment(Qt::AlignHCenter);
    column->addStretch(1);
}

EmptyStateView::EmptyStateView(const QString& systemImage, const QString& title, const QString& message, QWidget* parent)
    : EmptyStateView(parent)
{
    setContent(systemImage, title, message);
}

void EmptyStateView::setContent(const QString& systemImage, const QString& title, const QString& message)
{
    m_systemImage = systemImage;
    m_title->setText(title);
    m_message->setText(message);
    setAccessibleName(title);
    setAccessibleDescription(message);
    updateSymbol();
}

void EmptyStateView::clearActions()
{
    // Deletion is deferred because a button's own action may call this while its click is still
    // being delivered. Buttons leave the row at once, so new ones do not line up beside them.
    for (QPushButton* button : std::as_const(m_buttons))
        button->deleteLater();
    for (QPushButton* button : std::as_const(m_buttons))
        m_buttonRow->removeWidget(button);
    m_buttons.clear();
}

// The view owns the returned button; the pointer must not be used after `clearActions`. An empty
// `action` gives a button that does nothing.
QPushButton* EmptyStateView::addAction(const QString& text, std::function<void()> action, bool prominent)
{
    auto* button = new QPushButton(text, this);
    if (prominent) {
        button->setDefault(true);
        button->setAutoDefault(true);
    }
    connect(button, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    m_buttonRow->addWidget(button);
    m_buttons.append(button);
    return button;
}

QString EmptyStateView::title() const
{
    return m_title->text();
}

QString EmptyStateView::message() const
{
    return m_message->text();
}

void EmptyStateView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateSymbol();
}

void EmptyStateView::updateSymbol()
{
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.45f);
    m_symbol->setPixmap(Symbols::pixmap(m_systemImage, 44, secondary, devicePixelRatioF()));
}
