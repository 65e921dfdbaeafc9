/*
 * Holds the tag list and redraws the chips and the suggestions menu from it after a change. User
 * changes go through addTag or removeTag to edit, which stores the list, rebuilds and emits
 * tagsEdited; setTags and setSuggestions rebuild without emitting. A rebuild deletes the chips and
 * menu entries whose signals lead here, so those signals are connected queued.
 */
#include "Widgets/TagsFieldView.h"

#include "Widgets/FlowLayout.h"
#include "Widgets/MenuActions.h"
#include "Widgets/TagChip.h"
#include "Resources/AppResources.h"
#include "Store/Tag.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

TagsFieldView::TagsFieldView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_chips = new QWidget(this);
    m_flow = new FlowLayout(6, m_chips);
    layout->addWidget(m_chips);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("tags.new"));
    m_field->setPlaceholderText(AppResources::text("Ajouter un tag…"));
    m_field->setAccessibleName(AppResources::text("Ajouter un tag…"));
    row->addWidget(m_field, 1);
    m_menuButton = new QToolButton(this);
    m_menuButton->setAutoRaise(true);
    m_menuButton->setArrowType(Qt::DownArrow);
    m_menuButton->setFixedWidth(20);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setToolTip(AppResources::text("Choisir parmi les tags déjà utilisés"));
    m_menuButton->setAccessibleName(AppResources::text("Choisir parmi les tags déjà utilisés"));
    m_menuButton->setMenu(new QMenu(m_menuButton));
    row->addWidget(m_menuButton);
    layout->addLayout(row);

    connect(m_field, &QLineEdit::returnPressed, this, &TagsFieldView::commitNewTag);
    // Clearing the field in addTag fires this again, but an empty text has no final comma, so it
    // goes no further.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.endsWith(QLatin1Char(',')))
            commitNewTag();
    });
    rebuild();
}

void TagsFieldView::setTags(const QStringList& tags)
{
    // A host that writes back the list it received from tagsEdited ends here, which spares a
    // second rebuild.
    if (tags == m_tags)
        return;
    m_tags = tags;
    rebuild();
}

void TagsFieldView::setSuggestions(const QStringList& suggestions)
{
    m_suggestions = suggestions;
    rebuild();
}

void TagsFieldView::addTag(const QString& text)
{
    const QString tag = text.trimmed();
    m_field->clear();
    if (tag.isEmpty())
        return;
    for (const QString& existing : m_tags)
        if (Tag::isSameName(existing, tag))
            return;
    edit(m_tags + QStringList{tag});
}

void TagsFieldView::commitNewTag()
{
    QString text = m_field->text();
    // "rock," becomes "rock". A lone comma becomes an empty text, which addTag drops after
    // emptying the field.
    if (text.endsWith(QLatin1Char(',')))
        text.chop(1);
    addTag(text);
}

void TagsFieldView::removeTag(const QString& text)
{
    QStringList remaining = m_tags;
    remaining.removeAll(text);
    edit(remaining);
}

QStringList TagsFieldView::availableSuggestions() const
{
    QStringList available;
    for (const QString& name : m_suggestions)
        if (!m_tags.contains(name))
            available.append(name);
    return available;
}

void TagsFieldView::edit(const QStringList& tags)
{
    m_tags = tags;
    rebuild();
    emit tagsEdited(m_tags);
}

void TagsFieldView::rebuild()
{
    while (QLayoutItem* item = m_flow->takeAt(0)) {
        // The widget goes first, while the item can still name it; deleting the item alone would
        // leave the chip on screen.
        delete item->widget();
        delete item;
    }
    for (const QString& tag : m_tags) {
        auto* chip = new TagChip(tag, m_chips);
        // A direct call would delete the chip while its own signal is still being delivered. The
        // tag is captured by value, so it outlives the chip.
        connect(chip, &TagChip::removeRequested, this, [this, tag] { removeTag(tag); }, Qt::QueuedConnection);
        m_flow->addWidget(chip);
    }
    m_chips->setVisible(!m_tags.isEmpty());

    QMenu* menu = m_menuButton->menu();
    // Also deletes the previous entries, which the menu owns.
    menu->clear();
    const QStringList available = availableSuggestions();
    for (const QString& name : available)
        MenuActions::add(menu, name, this, [this, name] { addTag(name); });
    m_menuButton->setVisible(!available.isEmpty());
    updateGeometry();
}
