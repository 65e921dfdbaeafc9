/*
 * Draws the tags held by the state and turns the user's gestures into calls on it, without keeping
 * a list of its own. Typed text goes to the state at each change, while a row's button sends a
 * position that is looked up in the state's current list before a dialog opens. The dialogs'
 * callbacks rename or delete through the state, whose signals then bring a rebuilt list or an
 * error alert.
 */
#include "Settings/TagsPane.h"

#include "Resources/AppResources.h"
#include "Settings/SettingsDialogs.h"
#include "Settings/SettingsList.h"
#include "Settings/TagsSettingsState.h"
#include "Store/Tag.h"
#include "Views/Symbols.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

TagsPane::TagsPane(TagsSettingsState& state, QWidget* parent) : SettingsForm(parent), m_state(state)
{
    const Section adding = addSection(AppResources::text("Ajouter un tag"));
    auto* row = new QWidget(adding.box);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    m_name = new QLineEdit(row);
    m_name->setPlaceholderText(AppResources::text("Nom du tag"));
    m_name->setAccessibleName(AppResources::text("Nom du tag"));
    m_add = new QPushButton(AppResources::text("Ajouter"), row);
    m_add->setEnabled(false);
    line->addWidget(m_name, 1);
    line->addWidget(m_add);
    adding.rows->addRow(row);
    // Return reaches this even while the button is disabled, so a blank name can get here; addTag
    // clears it and adds nothing. The field then takes back the state's emptied name, and the
    // resulting textChanged disables the button.
    auto add = [this] {
        m_state.setNewTagName(m_name->text());
        m_state.addTag();
        m_name->setText(m_state.newTagName());
    };
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state.setNewTagName(text);
        m_add->setEnabled(m_state.canAdd());
    });
    connect(m_name, &QLineEdit::returnPressed, this, add);
    connect(m_add, &QPushButton::clicked, this, add);

    m_section = addSection(QString());
    m_section.rows->addRow(secondaryLabel(AppResources::text("Aucun tag pour l'instant."), false, m_section.box));
    m_list = new SettingsList(this);
    addFilling(m_list);
    // A row's buttons name it by its place: the record is looked up again when they are used.
    connect(m_list, &SettingsList::renameRequested, this, [this](int row) {
        // The rows are rebuilt later than the tags change, so a click can name a place past the
        // end of a list that has just become shorter.
        if (row < m_state.tags().size())
            beginRename(m_state.tags().at(row));
    });
    connect(m_list, &SettingsList::deleteRequested, this, [this](int row) {
        if (row < m_state.tags().size())
            confirmDeletion(m_state.tags().at(row));
    });
    // Queued, so the rows are replaced only after the call that changed the tags has returned. The
    // rebuild reads the list as it is by then, not as it was at the signal.
    connect(&m_state, &TagsSettingsState::tagsChanged, this, &TagsPane::rebuildRows, Qt::QueuedConnection);
    connect(&m_state, &TagsSettingsState::saveErrorChanged, this, &TagsPane::showError);
    rebuildRows();
}

void TagsPane::paneShown()
{
    m_state.reconcileTags();
}

void TagsPane::rebuildRows()
{
    const QList<Tag*>& tags = m_state.tags();
    m_section.header->setText(AppResources::text("Tags (%1)").arg(tags.size()));
    m_section.header->show();
    m_section.box->setVisible(tags.isEmpty());
    m_list->setVisible(!tags.isEmpty());
    QList<SettingsList::Row> rows;
    rows.reserve(tags.size());
    // Rows must stay in the order of tags(), because the rename and delete requests use the row
    // number as an index into it.
    for (const Tag* tag : tags)
        rows.append({tag->name(), QString::number(m_state.usageCount(*tag)), AppResources::text("Renommer le tag ") + tag->name(),
                     AppResources::text("Supprimer le tag ") + tag->name()});
    m_list->setRows(std::move(rows));
}

QStringList TagsPane::rowTexts() const
{
    QStringList texts;
    for (const Tag* tag : m_state.tags())
        texts.append(tag->name() + QStringLiteral(" · ") + QString::number(m_state.usageCount(*tag)));
    return texts;
}

void TagsPane::beginRename(Tag* tag)
{
    if (!tag)
        return;
    // The record can be deleted while the dialog is open; the guarded pointer is then null and the
    // callback does nothing.
    QPointer<Tag> guarded(tag);
    m_dialog = SettingsDialogs::askName(this, AppResources::text("Renommer le tag"), AppResources::text("Nom"), tag->name(),
                                        AppResources::text("Renommer"), [this, guarded](const QString& name) {
                                            if (guarded)
                                                m_state.renameTag(guarded, name);
                                        });
}

void TagsPane::confirmDeletion(Tag* tag)
{
    if (!tag)
        return;
    QPointer<Tag> guarded(tag);
    m_dialog = SettingsDialogs::confirm(this, AppResources::text("Supprimer le tag « %1 » ?").arg(tag->name()),
                                        AppResources::text("Il sera retiré de tous les objets qui l'utilisent."),
                                        AppResources::text("Supprimer"), [this, guarded] {
                                            if (guarded)
                                                m_state.deleteTag(guarded);
                                        });
}

void TagsPane::showError()
{
    // The signal also comes when the error is cleared, as the alert's own callback does; there is
    // no text then, and no second alert opens.
    if (const auto error = m_state.saveError())
        m_dialog = SettingsDialogs::alert(this, AppResources::text("Le tag n'a pas pu être modifié"), *error,
                                          [this] { m_state.clearSaveError(); });
}
