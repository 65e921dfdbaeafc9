/*
 * Shows a symbol and a text in one status colour. The constructor, setStatus() and changeEvent()
 * all go through tint(), which resolves the colour and redraws the symbol from m_symbolName and
 * m_color, so those two must be set before it runs. setText() changes only the text and the
 * visibility.
 */
#include "Views/StatusLine.h"

#include "Views/Symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

StatusLine::StatusLine(const QString& symbol, StatusColor color, QWidget* parent)
    : QWidget(parent), m_symbolName(symbol), m_color(color), m_symbol(new QLabel(this)), m_text(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Top alignment keeps the symbol beside the first line when the text wraps.
    layout->addWidget(m_symbol, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
    tint();
}

void StatusLine::setText(const QString& text)
{
    m_text->setText(text);
    setVisible(!text.isEmpty());
}

QString StatusLine::text() const { return m_text->text(); }

void StatusLine::setStatus(const QString& symbol, StatusColor color)
{
    m_symbolName = symbol;
    m_color = color;
    tint();
}

void StatusLine::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A font change matters too, because the symbol's size comes from the height of the text's
    // font.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        tint();
}

void StatusLine::tint()
{
    // Resolved against this widget's palette, so the shade follows the scheme it is drawn in.
    const QColor colour = m_color.resolve(StatusColor::Environment::fromPalette(palette()));
    QPalette textPalette; // only the text's colour is its own: the rest follows the window
    textPalette.setColor(QPalette::WindowText, colour);
    // The colour is set on the text label, not on this widget: a palette set here would raise
    // PaletteChange and run tint() again.
    m_text->setPalette(textPalette);
    const int size = m_text->fontMetrics().height();
    m_symbol->setPixmap(Symbols::pixmap(m_symbolName, size, colour, devicePixelRatioF()));
}
