/*
 * Turns two system notices into Qt signals: logind's sleep signal and a growing mount table. The
 * constructor connects both and takes the first mount count, against which later ones are
 * compared.
 */
#include "Session/SystemEvents.h"

#include <QDBusConnection>
#include <QFile>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace {

int countMounts(int fd)
{
    // The previous count left the descriptor at the end of the file.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return 0;
    int lines = 0;
    char buffer[8192];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        for (ssize_t i = 0; i < got; ++i)
            lines += buffer[i] == '\n';
    return lines;
}

} // namespace

SystemEvents::SystemEvents(QObject* parent) : QObject(parent)
{
    QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                         QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                                         this, SLOT(prepareForSleep(bool)));
    m_mountInfo = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (m_mountInfo >= 0) {
        m_mountCount = countMounts(m_mountInfo);
        // The kernel reports a changed mount table as an exceptional condition, not as readable
        // data.
        m_notifier = new QSocketNotifier(m_mountInfo, QSocketNotifier::Exception, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { mountTableChanged(); });
    }
}

SystemEvents::~SystemEvents()
{
    // Deleted before the descriptor it watches is closed.
    delete m_notifier;
    if (m_mountInfo >= 0)
        ::close(m_mountInfo);
}

void SystemEvents::prepareForSleep(bool starting)
{
    if (!starting)
        emit didWake();
}

void SystemEvents::mountTableChanged()
{
    const int count = countMounts(m_mountInfo);
    const bool mounted = count > m_mountCount;
    // Stored after an unmount too: from 30 to 29 and back to 30 signals a mount.
    m_mountCount = count;
    if (mounted)
        emit volumeDidMount();
}
