/*
 * Lays out a scrolling column of sections that ends in a stretch. Each section adds a header, a
 * framed form and a footer row just before that stretch, and the caller gets back a struct of
 * pointers to fill in. The static helpers work on those pointers alone, so a footer can switch
 * between its ordinary and its problem look at any time. The form's widgets own the labels and
 * layouts; the struct owns nothing.
 */
#include "Settings/SettingsForm.h"

#include "Views/StatusLine.h"
#include "Views/Symbols.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SettingsForm::SettingsForm(QWidget* parent) : QScrollArea(parent), m_content(new QWidget)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(20, 8, 20, 20);
    m_column->setSpacing(4);
    // This stretch keeps the sections at the top when the pane is taller than they are. It must
    // stay the last item: addSection and addFilling find their place with count() - 1.
    m_column->addStretch(1);
    setWidget(m_content);
}

SettingsForm::Section SettingsForm::addSection(const QString& header, const QString& footer)
{
    Section section;
    section.header = new QLabel(header, m_content);
    QFont bold = section.header->font();
    bold.setBold(true);
    section.header->setFont(bold);
    section.header->setVisible(!header.isEmpty());
    section.header->setContentsMargins(4, 10, 0, 2);
    section.box = new QFrame(m_content);
    section.box->setFrameShape(QFrame::StyledPanel);
    // The role only names the colour; without autoFillBackground below, the frame would not be
    // filled with it.
    section.box->setBackgroundRole(QPalette::Base);
    section.box->setAutoFillBackground(true);
    section.rows = new QFormLayout(section.box);
    section.rows->setContentsMargins(12, 8, 12, 8);
    section.rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    section.rows->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* footerRow = new QWidget(m_content);
    auto* footerLine = new QHBoxLayout(footerRow);
    footerLine->setContentsMargins(4, 2, 0, 6);
    footerLine->setSpacing(4);
    section.footerSymbol = new QLabel(footerRow);
    section.footerSymbol->hide();
    section.footer = secondaryLabel(footer, true, footerRow);
    section.footer->setVisible(!footer.isEmpty());
    footerLine->addWidget(section.footerSymbol, 0, Qt::AlignTop);
    footerLine->addWidget(section.footer, 1);
    // In a new form the count is 1, so the three widgets go to 0, 1 and 2 and the stretch moves to
    // 3, where the next section starts.
    const int at = m_column->count() - 1; // before the stretch
    m_column->insertWidget(at, section.header);
    m_column->insertWidget(at + 1, section.box);
    m_column->insertWidget(at + 2, footerRow);
    return section;
}

void SettingsForm::addFilling(QWidget* widget)
{
    // After one section the count is 4 and the stretch is at 3: the widget takes index 3 and the
    // stretch moves to 4. The stretch drops to factor 0 first, or it would share the spare height
    // with the widget's factor of 1.
    const int stretch = m_column->count() - 1;
    m_column->setStretch(stretch, 0);
    m_column->insertWidget(stretch, widget, 1);
    // The list scrolls by itself: the form no longer needs to.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QLabel* SettingsForm::secondaryLabel(const QString& text, bool caption, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    if (caption) {
        QFont font = label->font();
        // A 10 pt font becomes 8.5 pt, so the caption follows the size of the label's own font.
        font.setPointSizeF(font.pointSizeF() * 0.85);
        label->setFont(font);
    }
    return label;
}

QWidget* SettingsForm::statusLabel(const QString& symbol, const QString& text, StatusColor color, QWidget* parent)
{
    auto* line = new StatusLine(symbol, color, parent);
    line->setText(text);
    return line;
}

void SettingsForm::setFooter(const Section& section, const QString& text)
{
    section.footer->setText(text);
    section.footer->setVisible(!text.isEmpty());
    section.footer->setForegroundRole(QPalette::PlaceholderText);
    // An empty palette drops the tint left by setFooterProblem, and the label inherits its colours
    // again.
    section.footer->setPalette(QPalette());
    section.footerSymbol->hide();
}

void SettingsForm::setFooterProblem(const Section& section, const QString& text, StatusColor color, const QString& symbol)
{
    // Resolved once for both text and symbol, so they match. The tint stays as it is until the
    // next call.
    const QColor tint = color.resolve();
    section.footer->setText(text);
    section.footer->setVisible(!text.isEmpty());
    // The tint is set on WindowText, so the label must leave the PlaceholderText role or it would
    // keep its grey.
    section.footer->setForegroundRole(QPalette::WindowText);
    QPalette palette;
    palette.setColor(QPalette::WindowText, tint);
    section.footer->setPalette(palette);
    // The symbol is as tall as a line of the footer's text, and is drawn for the label's pixel
    // ratio.
    const int size = section.footer->fontMetrics().height();
    section.footerSymbol->setPixmap(Symbols::pixmap(symbol, size, tint, section.footer->devicePixelRatioF()));
    section.footerSymbol->setVisible(!text.isEmpty());
}

void SettingsForm::setRowShown(QFormLayout* rows, QWidget* field, bool shown)
{
    // A row added without a label gives null here, and then only the field is switched.
    if (QWidget* label = rows->labelForField(field))
        label->setVisible(shown);
    field->setVisible(shown);
}
