#pragma once

#include <QFrame>

class BackupDestinationStore;
class BackupFolderImporter;

// The bar at the top of the catalogue window saying that the daily copies are kept on this
// computer, with a button to choose a folder instead and an OK button.
class BackupDestinationNotice : public QFrame {
    Q_OBJECT

public:
    explicit BackupDestinationNotice(BackupDestinationStore& destination, QWidget* parent = nullptr);

    BackupFolderImporter& importer() const { return *m_importer; }

signals:
    // OK, or a folder was chosen: the notice is acknowledged.
    void dismissed();

private:
    BackupFolderImporter* m_importer;
};
