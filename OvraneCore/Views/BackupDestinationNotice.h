#pragma once

#include <QFrame>

class BackupDestinationStore;
class BackupFolderImporter;
class QLabel;

// The bar at the top of the catalogue window saying that the daily copies are kept on this
// computer, with a button to choose a folder instead and an OK button; its mention of the
// backups settings is a link to them.
class BackupDestinationNotice : public QFrame {
    Q_OBJECT

public:
    explicit BackupDestinationNotice(BackupDestinationStore& destination, QWidget* parent = nullptr);

    BackupFolderImporter& importer() const { return *m_importer; }
    QLabel* settingsLink() const { return m_settingsLink; }

signals:
    // OK, or a folder was chosen: the notice is acknowledged.
    void dismissed();
    // The link to the backups settings was followed.
    void settingsRequested();

private:
    BackupFolderImporter* m_importer;
    QLabel* m_settingsLink = nullptr;
};
