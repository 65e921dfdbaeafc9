#include "Views/SyncStatusRows.h"

#include "Resources/CoreResources.h"
#include "Style/StatusColor.h"
#include "Sync/CloudSyncMonitor.h"
#include "Views/StatusLine.h"

#include <QFormLayout>
#include <QLabel>
#include <QLocale>

SyncStatusRows::SyncStatusRows(const CloudSyncMonitor& monitor, QWidget* parent) : QWidget(parent), m_monitor(monitor)
{
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    m_lastSync = new QLabel(this);
    m_error = new StatusLine(QStringLiteral("exclamationmark.triangle"), StatusColor(StatusRole::error), this);
    form->addRow(CoreResources::text("Dernière synchronisation"), m_lastSync);
    form->addRow(QString(), m_error);
    connect(&monitor, &CloudSyncMonitor::changed, this, &SyncStatusRows::refresh);
    refresh();
}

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
    m_lastSync->setText(lastSyncText());
    m_error->setText(errorText());
}
