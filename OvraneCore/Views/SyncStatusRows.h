#pragma once

#include <QWidget>

class QLabel;
class CloudSyncMonitor;
class StatusLine;

// The sync rows of the database settings: the last successful synchronisation and the last
// exchange's error, read live from the monitor. The pane puts them under its cloud folder
// choice; its "Diagnostic…" button opens the diagnostic sheet.
class SyncStatusRows : public QWidget {
    Q_OBJECT

public:
    explicit SyncStatusRows(const CloudSyncMonitor& monitor, QWidget* parent = nullptr);

    QString lastSyncText() const;
    QString errorText() const;
    // The last exchange's error, with its symbol in the error colour; hidden without one.
    StatusLine* errorLine() const { return m_error; }

private:
    void refresh();

    const CloudSyncMonitor& m_monitor;
    QLabel* m_lastSync = nullptr;
    StatusLine* m_error = nullptr;
};
