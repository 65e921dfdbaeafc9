#pragma once

#include <QWidget>

class QLabel;
class CloudSyncMonitor;

// The sync rows of the database settings: the last successful synchronisation and the last
// exchange's error, read live from the monitor. The pane puts them under its cloud folder
// choice; its "Diagnostic…" button opens the diagnostic sheet.
class SyncStatusRows : public QWidget {
    Q_OBJECT

public:
    explicit SyncStatusRows(const CloudSyncMonitor& monitor, QWidget* parent = nullptr);

    QString lastSyncText() const;
    QString errorText() const;

private:
    void refresh();

    const CloudSyncMonitor& m_monitor;
    QLabel* m_lastSync = nullptr;
    QLabel* m_error = nullptr;
};
