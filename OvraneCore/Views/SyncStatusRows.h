#pragma once

#include "Sync/CloudSyncMonitor.h"

#include <QWidget>

class QLabel;
class QPushButton;
class StatusLine;

// The sync rows of the database settings: what the mirror does ("Statut de la
// synchronisation", with "Réessayer", which asks the mirror to look at the folder again
// (retryRequested()) and waits while an exchange runs), the last successful synchronisation
// (abbreviated date and short time), the last exchange's error and what
// the mirror last did by itself (two catalogues joined, changes recovered), with the way back
// when there is one ("Restaurer la copie de protection…", wayBackRequested()) and "OK" to put the
// notice away; read live from the monitor. The pane puts them under its cloud folder choice,
// in place of its own status row; its "Diagnostic…" button opens the diagnostic sheet.
class SyncStatusRows : public QWidget {
    Q_OBJECT

public:
    // `mirrorRuns`: a mirror was started this session (without one, a wish switched on since
    // the launch, the status is not the rows' to say).
    SyncStatusRows(CloudSyncMonitor& monitor, bool mirrorRuns, QWidget* parent = nullptr);
    bool showsStatus() const { return m_showsStatus; }

    QString statusText() const;
    QString lastSyncText() const;
    QString errorText() const;
    // The last exchange's error, with its symbol in the error colour; hidden without one.
    StatusLine* errorLine() const { return m_error; }
    // The newest notice of the mirror; hidden without one.
    StatusLine* noticeLine() const { return m_notice; }
    QPushButton* retryButton() const { return m_retry; }
    // The notice's buttons ("Restaurer la copie de protection…", "OK"), shown with a notice only.
    QWidget* noticeButtons() const { return m_noticeButtons; }
    QPushButton* wayBackButton() const { return m_wayBack; }
    QPushButton* dismissNoticeButton() const { return m_dismissNotice; }

signals:
    void retryRequested();
    // The user asks to go back to the catalogue as it was before the notice's merge.
    void wayBackRequested(const CloudSyncMonitor::Notice& notice);

private:
    void refresh();

    CloudSyncMonitor& m_monitor;
    bool m_showsStatus = true;
    QLabel* m_status = nullptr;
    QPushButton* m_retry = nullptr;
    QLabel* m_lastSync = nullptr;
    StatusLine* m_error = nullptr;
    StatusLine* m_notice = nullptr;
    QWidget* m_noticeButtons = nullptr;
    QPushButton* m_wayBack = nullptr;
    QPushButton* m_dismissNotice = nullptr;
};
