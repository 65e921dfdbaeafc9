#include "Settings/SettingsForm.h"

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
    section.box->setBackgroundRole(QPalette::Base);
    section.box->setAutoFillBackground(true);
    section.rows = new QFormLayout(section.box);
    section.rows->setContentsMargins(12, 8, 12, 8);
    section.rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    section.rows->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    section.footer = secondaryLabel(footer, true, m_content);
    section.footer->setContentsMargins(4, 2, 0, 6);
    section.footer->setVisible(!footer.isEmpty());
    const int at = m_column->count() - 1; // before the stretch
    m_column->insertWidget(at, section.header);
    m_column->insertWidget(at + 1, section.box);
    m_column->insertWidget(at + 2, section.footer);
    return section;
}

void SettingsForm::addFilling(QWidget* widget)
{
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
        font.setPointSizeF(font.pointSizeF() * 0.85);
        label->setFont(font);
    }
    return label;
}

QWidget* SettingsForm::statusLabel(const QString& symbol, const QString& text, StatusColor color, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const QColor tint = color.resolve();
    auto* icon = new QLabel(row);
    icon->setPixmap(Symbols::pixmap(symbol, 16, tint, row->devicePixelRatioF()));
    auto* label = new QLabel(text, row);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, tint);
    label->setPalette(palette);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    return row;
}

void SettingsForm::setFooter(const Section& section, const QString& text)
{
    section.footer->setText(text);
    section.footer->setVisible(!text.isEmpty());
}

void SettingsForm::setRowShown(QFormLayout* rows, QWidget* field, bool shown)
{
    if (QWidget* label = rows->labelForField(field))
        label->setVisible(shown);
    field->setVisible(shown);
}
