/*
 * Builds the rows of a titled group box, in a form layout that the constructor installs on the box
 * itself. Value rows pair a name with a right-aligned label from valueLabel(); badge and text rows
 * span the whole form. The row methods return the label they made, so that a caller can adjust it
 * afterwards. groupForm() and addGroupValueRow() build the same kind of rows in a separate widget,
 * without touching m_form.
 */
#include "Views/DetailsSection.h"

#include "Style/StatusColor.h"
#include "Views/Symbols.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

// A value longer than its row (a model read as 10^40 mm) is drawn elided at the row's edge,
// the whole value in its tooltip: the row never pushes it over its label or its neighbours.
class ElidedValueLabel : public QLabel {
public:
    explicit ElidedValueLabel(QWidget* parent) : QLabel(parent)
    {
        // Ignored makes the layout disregard the width the text asks for, so a long value takes
        // the space it is given instead of widening the form.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    // The width depends on the font alone, not on the text; the height stays the one QLabel
    // computes.
    QSize minimumSizeHint() const override { return {fontMetrics().averageCharWidth() * 4, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const QString whole = text();
        const QString shown = fontMetrics().elidedText(whole, Qt::ElideRight, contentsRect().width());
        // elidedText() returns the text unchanged when it fits. QLabel then paints it, which keeps
        // its own drawing of a mouse selection.
        if (shown == whole) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        // The pen goes through the foreground role so that an elided value keeps its style: a
        // warning sits in WindowText, a secondary value uses PlaceholderText.
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(contentsRect(), int(alignment()), shown);
    }
};

// Shared by the section's own form and by groupForm(), so that rows in a group wrap and grow like
// the rows around them.
QFormLayout* configured(QFormLayout* form)
{
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return form;
}

QLabel* valueLabel(const QString& value, DetailsSection::ValueStyle style, QWidget* parent)
{
    QLabel* label = new ElidedValueLabel(parent);
    // With QLabel's default format, text that looks like HTML would be rendered as such; here the
    // label draws the tags as characters.
    label->setTextFormat(Qt::PlainText);
    label->setText(value);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setToolTip(value);
    // A warning changes the colour of WindowText, the role a label draws with by default, whereas
    // the secondary style changes the role. Calling applySecondaryStyle() on a warning label would
    // therefore hide its colour.
    if (style == DetailsSection::ValueStyle::warning) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, StatusColor(StatusColor::Role::warning).resolve());
        label->setPalette(palette);
    } else {
        DetailsSection::applySecondaryStyle(label);
    }
    return label;
}

} // namespace

DetailsSection::DetailsSection(const QString& title, QWidget* parent)
    : QGroupBox(title, parent), m_form(configured(new QFormLayout(this)))
{
}

QFormLayout* DetailsSection::groupForm(QWidget* group)
{
    QFormLayout* form = configured(new QFormLayout(group));
    // The group sits inside a row of a form that already has margins; margins of its own would
    // indent its rows.
    form->setContentsMargins(0, 0, 0, 0);
    return form;
}

QLabel* DetailsSection::addGroupValueRow(QFormLayout* form, const QString& label, const QString& value, ValueStyle style)
{
    // The labels are parented to the widget the form is installed on, so pass a form that already
    // has one, as those from groupForm() do.
    QWidget* parent = form->parentWidget();
    QLabel* shown = valueLabel(value, style, parent);
    form->addRow(plainLabel(label, parent), shown);
    return shown;
}

QLabel* DetailsSection::plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

void DetailsSection::applySecondaryStyle(QLabel* label)
{
    // A role, not a colour taken now: the text follows the palette when the appearance changes.
    label->setForegroundRole(QPalette::PlaceholderText);
}

// Scales the size the label has now, so calls add up: 10 pt becomes 8.5 pt, and a second call
// would make it 7.225 pt.
void DetailsSection::applyCaptionFont(QLabel* label)
{
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
}

// Works like the caption font with a milder factor: 10 pt becomes 9.3 pt.
void DetailsSection::applyCalloutFont(QLabel* label)
{
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.93);
    label->setFont(font);
}

QLabel* DetailsSection::addValueRow(const QString& label, const QString& value, ValueStyle style)
{
    return addValueRow(plainLabel(label, this), value, style);
}

// Both overloads end here. The form takes the label widget over as a child of the section, so it
// is deleted with the section.
QLabel* DetailsSection::addValueRow(QWidget* label, const QString& value, ValueStyle style)
{
    QLabel* shown = valueLabel(value, style, this);
    m_form->addRow(label, shown);
    return shown;
}

QLabel* DetailsSection::addBadgeRow(const char* symbol, const QString& text, bool calloutFont)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(row);
    icon->setTextFormat(Qt::PlainText);
    // The icon is a square as high as one line of the row's font, so it matches the text beside
    // it.
    const int side = row->fontMetrics().height();
    icon->setPixmap(Symbols::icon(symbol).pixmap(side, side));
    QLabel* label = plainLabel(text, row);
    label->setWordWrap(true);
    applySecondaryStyle(label);
    if (calloutFont)
        applyCalloutFont(label);
    layout->addWidget(icon);
    // The stretch gives the spare width to the text, leaving the icon at its own size.
    layout->addWidget(label, 1);
    m_form->addRow(row);
    return label;
}

QLabel* DetailsSection::addTextRow(const QString& text, bool calloutFont)
{
    QLabel* label = plainLabel(text, this);
    label->setWordWrap(true);
    if (calloutFont)
        applyCalloutFont(label);
    m_form->addRow(label);
    return label;
}

int DetailsSection::rowCount() const
{
    return m_form->rowCount();
}
