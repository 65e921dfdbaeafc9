#pragma once

#include <QWidget>

class QLabel;
class CloudSyncMonitor;
class StatusLine;

// The sync rows of the database settings: what the mirror does ("Statut de la
// synchronisation"), the last successful synchronisation and the last exchange's error, read
// live from the monitor. The pane puts them under its cloud folder choice, in place of its
// own status row; its "Diagnostic…" button opens the diagnostic sheet.
class SyncStatusRows : public QWidget {
    Q_OBJECT

public:
    // `mirrorRuns`: a mirror was started this session (without one, a wish switched on since
    // the launch, the status is not the rows' to say).
    SyncStatusRows(const CloudSyncMonitor& monitor, bool mirrorRuns, QWidget* parent = nullptr);
    bool showsStatus() const { return m_showsStatus; }

    QString statusText() const;
    QString lastSyncText() const;
    QString errorText() const;
    // The last exchange's error, with its symbol in the error colour; hidden without one.
    StatusLine* errorLine() const { return m_error; }

private:
    void refresh();

    const CloudSyncMonitor& m_monitor;
    bool m_showsStatus = true;
    QLabel* m_status = nullptr;
    QLabel* m_lastSync = nullptr;
    StatusLine* m_error = nullptr;
};
