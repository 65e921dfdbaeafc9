/*
 * Builds the sync rows once, then refills them from the monitor each time it signals a change. The
 * text methods read the monitor and keep nothing, so refresh() is the one place where its state
 * reaches the widgets. "Réessayer" and the way back leave as signals for the owner to act on,
 * while "OK" calls the monitor directly. The rows hold the monitor by reference, so it must
 * outlive them.
 */
#include "Views/SyncStatusRows.h"

#include "Resources/CoreResources.h"
#include "Style/StatusColor.h"
#include "Sync/CloudDiagnostic.h"
#include "Sync/CloudSyncMonitor.h"
#include "Views/DetailsText.h"
#include "Views/StatusLine.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

SyncStatusRows::SyncStatusRows(CloudSyncMonitor& monitor, bool mirrorRuns, QWidget* parent)
    : QWidget(parent), m_monitor(monitor), m_showsStatus(mirrorRuns)
{
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_lastSync = new QLabel(this);
    m_error = new StatusLine(QStringLiteral("exclamationmark.triangle"), StatusColor(StatusRole::error), this);
    // The status, then "Réessayer" beside it.
    auto* statusRow = new QWidget(this);
    // The status label and the retry button both end up as children of statusRow, so hiding it
    // hides both when no row is made. They exist even then, and refresh() can fill them without a
    // test.
    auto* statusLine = new QHBoxLayout(statusRow);
    statusLine->setContentsMargins(0, 0, 0, 0);
    statusLine->setSpacing(8);
    m_status->setParent(statusRow);
    statusLine->addWidget(m_status, 1);
    m_retry = new QPushButton(CoreResources::text("Réessayer"), statusRow);
    statusLine->addWidget(m_retry, 0, Qt::AlignVCenter);
    connect(m_retry, &QPushButton::clicked, this, &SyncStatusRows::retryRequested);
    // Without a mirror running, the status is not the rows' to say: no row for it at all (the
    // pane takes these rows into its own form, where a hidden row would show again).
    if (m_showsStatus)
        form->addRow(CoreResources::text("Statut de la synchronisation"), statusRow);
    else
        statusRow->hide();
    form->addRow(CoreResources::text("Dernière synchronisation"), m_lastSync);
    form->addRow(QString(), m_error);
    m_notice = new StatusLine(QStringLiteral("info.circle"), StatusColor(StatusRole::warning), this);
    form->addRow(QString(), m_notice);
    m_noticeButtons = new QWidget(this);
    auto* buttons = new QHBoxLayout(m_noticeButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_wayBack = new QPushButton(CoreResources::text("Restaurer la copie de protection…"), m_noticeButtons);
    m_dismissNotice = new QPushButton(CoreResources::text("OK"), m_noticeButtons);
    buttons->addWidget(m_wayBack);
    buttons->addWidget(m_dismissNotice);
    buttons->addStretch();
    form->addRow(QString(), m_noticeButtons);
    // The list is read at the click, not when the button was shown, so it may have emptied since;
    // first() needs at least one entry. It is the same entry that refresh() displays.
    connect(m_wayBack, &QPushButton::clicked, this, [this] {
        if (!m_monitor.notices().isEmpty())
            emit wayBackRequested(m_monitor.notices().first());
    });
    // Nothing is hidden here: the notice and its buttons leave the screen at the next refresh().
    connect(m_dismissNotice, &QPushButton::clicked, this, [this] { m_monitor.dismissNotices(); });
    connect(&monitor, &CloudSyncMonitor::changed, this, &SyncStatusRows::refresh);
    // Fills the rows at once, as the monitor may not signal a change for a long time.
    refresh();
}

QString SyncStatusRows::statusText() const { return CloudDiagnostic::mirrorStatusText(m_monitor); }

// A running exchange hides the previous date, and "Jamais" stands for a monitor without any date.
QString SyncStatusRows::lastSyncText() const
{
    if (m_monitor.isSyncing())
        return CoreResources::text("Synchronisation en cours…");
    const std::optional<QDateTime> date = m_monitor.lastSyncDate();
    return date ? DetailsText::dayAndTime(*date) : CoreResources::text("Jamais");
}

// No error becomes an empty text, which refresh() hands to the error line as it is.
QString SyncStatusRows::errorText() const { return m_monitor.lastEventError().value_or(QString()); }

void SyncStatusRows::refresh()
{
    m_status->setText(statusText());
    QPalette palette = m_status->palette();
    // Both cases set a colour: without the second, the label would keep the warning colour after
    // the trouble has passed. It comes from the rows' own palette, since the label's may still
    // hold the warning.
    palette.setColor(QPalette::WindowText, CloudDiagnostic::mirrorStatusWarns(m_monitor) ? StatusColor(StatusRole::warning).resolve()
                                                                                        : this->palette().color(QPalette::WindowText));
    m_status->setPalette(palette);
    m_retry->setEnabled(!m_monitor.isSyncing());
    m_lastSync->setText(lastSyncText());
    m_error->setText(errorText());
    const QList<CloudSyncMonitor::Notice>& notices = m_monitor.notices();
    // Only the first notice is shown, even when several wait.
    m_notice->setText(notices.isEmpty() ? QString() : notices.first().notice.description());
    m_noticeButtons->setVisible(!notices.isEmpty());
    // The button sits inside m_noticeButtons, so it shows only when both are visible. The
    // emptiness test must come first, as first() may not be called on an empty list.
    m_wayBack->setVisible(!notices.isEmpty() && notices.first().notice.hasWayBack());
}
