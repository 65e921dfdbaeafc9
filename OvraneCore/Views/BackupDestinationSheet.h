#pragma once

#include <QDialog>

class BackupDestinationStore;
class BackupFolderImporter;

// Asks where backups are stored: a chosen folder or this computer. It has no close button
// and Escape does not close it: the screen that shows it decides when it goes.
class BackupDestinationSheet : public QDialog {
    Q_OBJECT

public:
    explicit BackupDestinationSheet(BackupDestinationStore& destination, QWidget* parent = nullptr);

    BackupFolderImporter& importer() const { return *m_importer; }
    QSize sizeHint() const override { return {500, 440}; }

protected:
    void reject() override {}

private:
    BackupFolderImporter* m_importer;
};
