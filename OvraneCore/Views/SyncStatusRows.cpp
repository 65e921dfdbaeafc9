#include "Views/SyncStatusRows.h"

#include "Resources/CoreResources.h"
#include "Style/StatusColor.h"
#include "Sync/CloudDiagnostic.h"
#include "Sync/CloudSyncMonitor.h"
#include "Views/StatusLine.h"

#include <QFormLayout>
#include <QLabel>
#include <QLocale>

SyncStatusRows::SyncStatusRows(const CloudSyncMonitor& monitor, bool mirrorRuns, QWidget* parent)
    : QWidget(parent), m_monitor(monitor), m_showsStatus(mirrorRuns)
{
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_lastSync = new QLabel(this);
    m_error = new StatusLine(QStringLiteral("exclamationmark.triangle"), StatusColor(StatusRole::error), this);
    // Without a mirror running, the status is not the rows' to say: no row for it at all (the
    // pane takes these rows into its own form, where a hidden row would show again).
    if (m_showsStatus)
        form->addRow(CoreResources::text("Statut de la synchronisation"), m_status);
    else
        m_status->hide();
    form->addRow(CoreResources::text("Dernière synchronisation"), m_lastSync);
    form->addRow(QString(), m_error);
    connect(&monitor, &CloudSyncMonitor::changed, this, &SyncStatusRows::refresh);
    refresh();
}

QString SyncStatusRows::statusText() const { return CloudDiagnostic::mirrorStatusText(m_monitor); }

QString SyncStatusRows::lastSyncText() const
{
    if (m_monitor.isSyncing())
        return CoreResources::text("Synchronisation en cours…");
    const std::optional<QDateTime> date = m_monitor.lastSyncDate();
    return date ? QLocale().toString(date->toLocalTime(), QLocale::ShortFormat) : CoreResources::text("Jamais");
}

QString SyncStatusRows::errorText() const { return m_monitor.lastEventError().value_or(QString()); }

void SyncStatusRows::refresh()
{
    m_status->setText(statusText());
    QPalette palette = m_status->palette();
    palette.setColor(QPalette::WindowText, CloudDiagnostic::mirrorStatusWarns(m_monitor) ? StatusColor(StatusRole::warning).resolve()
                                                                                        : this->palette().color(QPalette::WindowText));
    m_status->setPalette(palette);
    m_lastSync->setText(lastSyncText());
    m_error->setText(errorText());
}
