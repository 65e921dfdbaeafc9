/*
 * Supplies the widgets and the layout that sections are assembled from. The functions keep no
 * state: each returns a new object owned by the widget passed in, and the caller still has to
 * place a returned widget in a layout. Values go through the selectable label, so they share its
 * plain-text handling.
 */
#include "Inspector/SectionLayout.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace OvraneQuickLook::SectionLayout {

QVBoxLayout* stack(QWidget* section)
{
    // Passing the section installs the layout on it, so the section must not have one already.
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    return layout;
}

QLabel* selectableLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Otherwise QLabel guesses the format and would render a value containing tags as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

QWidget* titleRow(const QString& title, const QString& themeIcon, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("sectionTitle"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const QIcon icon = QIcon::fromTheme(themeIcon);
    // A theme without this icon gives a null one; the title then starts at the edge, with no empty
    // gap.
    if (!icon.isNull()) {
        auto* symbol = new QLabel(row);
        symbol->setPixmap(icon.pixmap(14, 14));
        layout->addWidget(symbol);
    }
    auto* text = new QLabel(title, row);
    text->setObjectName(QStringLiteral("sectionTitleText"));
    QFont font = text->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 0.95);
    text->setFont(font);
    layout->addWidget(text);
    layout->addStretch(1);
    return row;
}

QWidget* valueRow(const QString& title, const QString& value, QWidget* parent, bool boldValue, bool callout)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* titleLabel = new QLabel(title, row);
    titleLabel->setObjectName(QStringLiteral("rowTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    auto* valueLabel = selectableLabel(value, row);
    valueLabel->setObjectName(QStringLiteral("rowValue"));
    valueLabel->setWordWrap(true);
    valueLabel->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    // A callout shrinks both labels, 10 points becoming 9.5, and its title also takes the value's
    // weight. Bold alone changes only the value.
    if (boldValue || callout) {
        QFont font = valueLabel->font();
        font.setBold(boldValue);
        if (callout)
            font.setPointSizeF(font.pointSizeF() * 0.95);
        valueLabel->setFont(font);
        if (callout)
            titleLabel->setFont(font);
    }
    // The title stays level with the top of a value that wraps over several lines.
    layout->addWidget(titleLabel, 0, Qt::AlignTop);
    layout->addWidget(valueLabel, 1);
    return row;
}

} // namespace OvraneQuickLook::SectionLayout
