#pragma once

#include "Settings/SettingsForm.h"

#include <QDialog>
#include <QPointer>

class DatabaseSettingsState;
class SyncStatusRows;
class QCheckBox;
class QPushButton;
class StatusLine;

// The database pane: the unreadable store's way out (set it aside and start afresh), the
// store's creation date and object count, and the cloud section: the switch, the cloud folder
// chosen through a folder dialog with its state, the restart notice with "Relancer
// maintenant", the sync status with "Réessayer" (the folder checked again), the start-up
// diagnostic, the slot where the sync status rows go (`setSyncStatusView`), the store file's
// size and "Diagnostic cloud…" (`diagnosticRequested`). Dates read abbreviated with a short
// time, the size in decimal units, as everywhere else. A thin view over DatabaseSettingsState.
class DatabasePane : public SettingsForm {
    Q_OBJECT
public:
    explicit DatabasePane(DatabaseSettingsState& state, QWidget* parent = nullptr);

    void paneShown();
    // Places the sync status rows in the cloud section, under the sync status: the rows of their
    // form become rows of the section, so their labels line up with the pane's (the pane owns
    // them).
    void setSyncStatusView(SyncStatusRows* rows);
    // Offers a folder as if chosen in the folder dialog.
    void folderChosen(const QString& folder);

    QCheckBox* syncSwitch() const { return m_sync; }
    QPushButton* chooseFolderButton() const { return m_chooseFolder; }
    QLabel* folderLabel() const { return m_folder; }
    StatusLine* folderStateLine() const { return m_folderState; }
    QWidget* restartNotice() const { return m_notice; }
    QPushButton* relaunchButton() const { return m_relaunch; }
    QPushButton* retireButton() const { return m_retire; }
    QLabel* objectCountLabel() const { return m_objects; }
    QLabel* creationDateLabel() const { return m_created; }
    QLabel* storeSizeLabel() const { return m_size; }
    QLabel* syncStatusLabel() const { return m_status; }
    QPushButton* retryButton() const { return m_retry; }
    QDialog* openDialog() const { return m_dialog; }

signals:
    void diagnosticRequested();

private:
    void showState();

    DatabaseSettingsState& m_state;
    Section m_store;
    Section m_cloud;
    QCheckBox* m_sync = nullptr;
    QLabel* m_folder = nullptr;
    StatusLine* m_folderState = nullptr;
    QPushButton* m_chooseFolder = nullptr;
    QWidget* m_notice = nullptr;
    QPushButton* m_relaunch = nullptr;
    QPushButton* m_retire = nullptr;
    StatusLine* m_retireError = nullptr;
    QLabel* m_created = nullptr;
    QLabel* m_objects = nullptr;
    QWidget* m_statusRow = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_retry = nullptr;
    QLabel* m_size = nullptr;
    QWidget* m_diagnostic = nullptr;
    QPointer<SyncStatusRows> m_syncRows;
    QList<QPointer<QWidget>> m_syncFields;
    QPointer<QDialog> m_dialog;
    QPointer<QDialog> m_activationAlert;
};
