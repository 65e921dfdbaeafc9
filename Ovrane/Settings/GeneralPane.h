#pragma once

#include "Settings/SettingsForm.h"

#include <QHash>
#include <QDialog>
#include <QPointer>

#include <functional>

class GeneralSettingsState;
class QCheckBox;
class QPushButton;

// The general pane: the slicer ("Choisir…"/"Changer…", "Effacer"), one switch per import
// format (the last one on cannot be switched off), the example models (count, "Retirer…"
// behind a confirmation, "Réinstaller") and the help entries. A thin view over
// GeneralSettingsState; choosing a slicer and opening the manual are handed in.
class GeneralPane : public SettingsForm {
    Q_OBJECT
public:
    struct Actions {
        // Shows the application chooser; `done` runs once it closed.
        std::function<void(std::function<void()> done)> chooseSlicer;
        std::function<void()> openLivret;
    };

    GeneralPane(GeneralSettingsState& state, Actions actions, QWidget* parent = nullptr);

    void paneShown();

    QLabel* slicerLabel() const { return m_slicerName; }
    QPushButton* chooseSlicerButton() const { return m_choose; }
    QPushButton* clearSlicerButton() const { return m_clear; }
    QCheckBox* formatSwitch(const QString& extension) const { return m_formats.value(extension); }
    QLabel* examplesLabel() const { return m_examplesText; }
    QPushButton* examplesButton() const { return m_examplesButton; }
    QDialog* openDialog() const { return m_dialog; }

private:
    void showSlicer();
    void showFormats();
    void showExamples();

    GeneralSettingsState& m_state;
    Actions m_actions;
    QLabel* m_slicerName = nullptr;
    QPushButton* m_choose = nullptr;
    QPushButton* m_clear = nullptr;
    QHash<QString, QCheckBox*> m_formats;
    QLabel* m_examplesText = nullptr;
    QPushButton* m_examplesButton = nullptr;
    QPointer<QDialog> m_dialog;
};
