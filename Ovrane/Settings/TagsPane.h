#pragma once

#include "Settings/SettingsForm.h"

#include <QDialog>
#include <QPointer>

class QLineEdit;
class SettingsList;
class QPushButton;
class QMessageBox;
class Tag;
class TagsSettingsState;

// The tags pane: a field to add a tag, then the tags with how many objects use each and a
// button to rename and one to delete (after a confirmation); the rename and error alerts.
// A thin view over TagsSettingsState.
class TagsPane : public SettingsForm {
    Q_OBJECT
public:
    explicit TagsPane(TagsSettingsState& state, QWidget* parent = nullptr);

    // Each time the pane is shown.
    void paneShown();

    QLineEdit* nameField() const { return m_name; }
    QPushButton* addButton() const { return m_add; }
    QLabel* listHeader() const { return m_section.header; }
    SettingsList* list() const { return m_list; }
    // The rows' texts, "name · count", in order (tests read them).
    QStringList rowTexts() const;
    // The open rename, confirmation or error dialog, if any.
    QDialog* openDialog() const { return m_dialog; }

    void beginRename(Tag* tag);
    void confirmDeletion(Tag* tag);

private:
    void rebuildRows();
    void showError();

    TagsSettingsState& m_state;
    QLineEdit* m_name = nullptr;
    QPushButton* m_add = nullptr;
    Section m_section;
    SettingsList* m_list = nullptr;
    QPointer<QDialog> m_dialog;
};
