#pragma once

#include "Backup/BackupReason.h"
#include "Settings/SettingsForm.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class BackupCoordinator;
class BackupFolderImporter;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
struct BackupFile;

// The backups pane: where the copies go (change it, show it in the file manager, back to this
// computer), the state (last copy, copies kept, shared thumbnails, "Sauvegarder maintenant"
// with its progress and the last error) and the list of copies, each opening a dialog to
// restore what it holds or delete it. Dates read abbreviated with a short time, in this
// computer's time zone; sizes in decimal units, zero spelled out. Without a coordinator it
// only says backups are unavailable. Every operation goes to the coordinator; the end of each
// job is announced through the hook handed in.
class BackupsPane : public SettingsForm {
    Q_OBJECT
public:
    using Announce = std::function<void(const QString&)>;
    using Reveal = std::function<void(const QString& path)>;

    BackupsPane(BackupCoordinator* backups, Announce announce, Reveal reveal, QWidget* parent = nullptr);

    void paneShown();

    static QString reasonLabel(BackupReason reason);
    static QString reasonSymbol(BackupReason reason);

    QPushButton* backUpButton() const { return m_backUp; }
    // Turns while a copy or a restore runs.
    QProgressBar* progressBar() const { return m_progress; }
    QPushButton* changeFolderButton() const { return m_change; }
    QPushButton* thisComputerButton() const { return m_thisComputer; }
    QPushButton* revealButton() const { return m_revealButton; }
    QLabel* lastBackupLabel() const { return m_last; }
    QLabel* countLabel() const { return m_count; }
    QLabel* stateFooter() const { return m_state.footer; }
    QList<QPushButton*> rows() const { return m_rowButtons; }
    QDialog* openDialog() const { return m_dialog; }

    // The dialog of a copy's row, and the result alert.
    void openActions(const BackupFile& file);

private:
    void showLocation();
    void showState();
    void showCopies();
    void restore(const BackupFile& file);
    void showMessage(const QString& text, bool succeeded = false);

    BackupCoordinator* m_backups = nullptr;
    Announce m_announce;
    Reveal m_reveal;
    Section m_location;
    Section m_state;
    Section m_copies;
    QLabel* m_destination = nullptr;
    QPushButton* m_change = nullptr;
    QPushButton* m_thisComputer = nullptr;
    QPushButton* m_revealButton = nullptr;
    QLabel* m_last = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_thumbnails = nullptr;
    QPushButton* m_backUp = nullptr;
    QProgressBar* m_progress = nullptr;
    QList<QPushButton*> m_rowButtons;
    BackupFolderImporter* m_importer = nullptr;
    QPointer<QDialog> m_dialog;
    bool m_wasWorking = false;
};
