/*
 * Turns events (an hourly timer, wake-ups, mounted volumes, activation, a new destination) into
 * calls of the coordinator's runAutomaticBackupIfDue(), and decides when the notice shows. Checks
 * end in runCheck(), which records their time in m_lastCheck; the timer and activation first
 * compare against it in runCheckIfDue(). The notice combines a stored pending flag with the
 * current destination, and updateNotice() derives m_noticeVisible from both. The timer runs only
 * once start() is called, while the other connections act from construction on.
 */
#include "Backup/AutomaticBackups.h"

#include "Backup/BackupCoordinator.h"
#include "Backup/BackupDestinationStore.h"
#include "Defaults/UserDefaults.h"
#include "Session/SystemEvents.h"

AutomaticBackups::AutomaticBackups(BackupCoordinator* coordinator, UserDefaults& defaults, SystemEvents* events, QObject* parent)
    : QObject(parent), m_coordinator(coordinator), m_defaults(defaults),
      m_lastCheck(QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC)), m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    // Without a coordinator nothing is connected, and the methods below test for null themselves.
    if (!m_coordinator)
        return;
    BackupDestinationStore& destination = m_coordinator->destination();
    connect(&destination, &BackupDestinationStore::kindChanged, this, [this] {
        if (m_coordinator->destination().kind() == BackupDestinationStore::Kind::folder)
            setNoticePending(false);
        updateNotice();
    });
    connect(m_coordinator, &BackupCoordinator::needsDestinationChoiceChanged, this, [this] {
        if (!m_coordinator->needsDestinationChoice())
            runCheck();
    });
    // QTimer counts in milliseconds: 3600 × 1000 = 3,600,000, well within an int.
    m_hourly.setInterval(int(checkInterval * 1000));
    connect(&m_hourly, &QTimer::timeout, this, [this] { runCheckIfDue(); });
    if (events) {
        connect(events, &SystemEvents::didWake, this, [this] { reconnectAndCheck(); });
        connect(events, &SystemEvents::volumeDidMount, this, [this] { reconnectAndCheck(); });
    }
}

void AutomaticBackups::start(bool canAsk)
{
    setCanAsk(canAsk);
    if (m_coordinator && m_coordinator->destination().kind() == BackupDestinationStore::Kind::folder)
        setNoticePending(false);
    updateNotice();
    m_hourly.start();
    runCheck();
}

void AutomaticBackups::setCanAsk(bool canAsk)
{
    m_canAsk = canAsk;
    // An empty kind() means that no destination has been chosen yet; an existing choice is never
    // replaced here.
    if (canAsk && m_coordinator && !m_coordinator->destination().kind()) {
        m_coordinator->destination().chooseThisComputer();
        setNoticePending(true);
    }
    updateNotice();
}

void AutomaticBackups::applicationActivated()
{
    runCheckIfDue();
}

bool AutomaticBackups::isNoticeVisible() const
{
    return m_noticeVisible;
}

void AutomaticBackups::dismissNotice()
{
    setNoticePending(false);
}

void AutomaticBackups::runCheck()
{
    m_lastCheck = m_clock();
    if (m_coordinator)
        m_coordinator->runAutomaticBackupIfDue(m_lastCheck);
}

void AutomaticBackups::runCheckIfDue()
{
    if (m_lastCheck.secsTo(m_clock()) <= checkInterval)
        return;
    runCheck();
}

void AutomaticBackups::reconnectAndCheck()
{
    if (m_coordinator)
        m_coordinator->destination().reconnect();
    runCheck();
}

void AutomaticBackups::setNoticePending(bool pending)
{
    // Kept in the defaults, so an unacknowledged notice comes back at the next start.
    m_defaults.setValue(QString::fromLatin1(noticePendingKey), pending);
    updateNotice();
}

void AutomaticBackups::updateNotice()
{
    const bool visible = m_coordinator && m_canAsk && m_defaults.boolValue(QString::fromLatin1(noticePendingKey)).value_or(false)
        && m_coordinator->destination().kind() == BackupDestinationStore::Kind::appPrivate;
    if (visible == m_noticeVisible)
        return;
    m_noticeVisible = visible;
    emit noticeVisibleChanged();
}
