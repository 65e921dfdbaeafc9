#pragma once

#include <QObject>

class QSocketNotifier;

// What the desktop session says about the computer: it woke from sleep (logind's
// PrepareForSleep(false) on the system bus, when logind is there) or a filesystem was mounted
// (the kernel marks /proc/self/mountinfo when the mount table changes).
class SystemEvents : public QObject {
    Q_OBJECT

public:
    explicit SystemEvents(QObject* parent = nullptr);
    ~SystemEvents() override;

signals:
    void didWake();
    void volumeDidMount();

private slots:
    void prepareForSleep(bool starting);

private:
    void mountTableChanged();
    int m_mountInfo = -1;
    int m_mountCount = 0;
    QSocketNotifier* m_notifier = nullptr;
};
