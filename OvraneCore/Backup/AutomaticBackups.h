#pragma once

#include "Defaults/StoredSetting.h"
#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>

class BackupCoordinator;
class SystemEvents;
class UserDefaults;

// When the catalogue window asks for the daily copy: when it appears, when the application
// becomes active more than an hour after this window's last check, every hour, after the
// computer wakes or a disk is mounted (the chosen folder is reconnected first), and as soon as
// a destination exists. Once the first-run welcome has been seen without a choice, the copies
// go to this computer and a notice says so until the user acknowledges it. Headless: the
// window shows the notice while isNoticeVisible() and calls dismissNotice().
class AutomaticBackups : public QObject {
    Q_OBJECT

public:
    static constexpr const char* noticePendingKey = StoredSettings::backupNoticePending.key;
    static constexpr qint64 checkInterval = 3600; // seconds

    // `coordinator` may be null (no backups in this run): then nothing happens.
    AutomaticBackups(BackupCoordinator* coordinator, UserDefaults& defaults, SystemEvents* events, QObject* parent = nullptr);

    // The window appeared: the fallback check and the first backup check.
    void start(bool canAsk);
    void setCanAsk(bool canAsk);
    // The application became active (or inactive).
    void applicationActivated();
    bool isNoticeVisible() const;
    void dismissNotice();

    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    QDateTime lastCheck() const { return m_lastCheck; }

signals:
    void noticeVisibleChanged();

private:
    void runCheck();
    void runCheckIfDue();
    void reconnectAndCheck();
    void setNoticePending(bool pending);
    void updateNotice();

    BackupCoordinator* m_coordinator;
    UserDefaults& m_defaults;
    bool m_canAsk = false;
    bool m_noticeVisible = false;
    QDateTime m_lastCheck;
    QTimer m_hourly;
    std::function<QDateTime()> m_clock;
};
