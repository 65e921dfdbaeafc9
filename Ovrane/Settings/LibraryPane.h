#pragma once

#include "Settings/SettingsForm.h"

#include <QDialog>
#include <QPointer>

class Library;
class LibrarySettingsState;
class QPushButton;
class SettingsList;

// The library pane: "Nouvelle bibliothèque…", then the libraries with their object counts and
// creation dates (abbreviated, the local day), each with a rename and a delete button (after a
// confirmation); the rename and error alerts. A thin view over LibrarySettingsState.
class LibraryPane : public SettingsForm {
    Q_OBJECT
public:
    explicit LibraryPane(LibrarySettingsState& state, QWidget* parent = nullptr);

    void paneShown();

    QPushButton* newLibraryButton() const { return m_new; }
    QLabel* listHeader() const { return m_section.header; }
    SettingsList* list() const { return m_list; }
    // "name · subtitle" of every row, in order.
    QStringList rowTexts() const;
    QDialog* openDialog() const { return m_dialog; }

    void beginNewLibrary();
    void beginRename(Library* library);
    void confirmDeletion(Library* library);
    static QString subtitle(int objectCount, const QDateTime& created);

private:
    void rebuildRows();
    void showError();

    LibrarySettingsState& m_state;
    QPushButton* m_new = nullptr;
    Section m_section;
    SettingsList* m_list = nullptr;
    QPointer<QDialog> m_dialog;
};
