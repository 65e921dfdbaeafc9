/*
 * Takes the lock with one blocking call to logind and holds it for as long as the descriptor stays
 * open. The constructor reports no failure: each early return leaves m_fd at -1, which isHeld()
 * answers as false. One object owns the descriptor at a time, so a move sets the source to -1.
 */
#include "Desktop/IdleInhibitor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

#include <unistd.h>

IdleInhibitor::IdleInhibitor(const QString& reason)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    const QString who = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Ovrane")
                                                                      : QCoreApplication::applicationName();
    call << QStringLiteral("idle") << who << reason << QStringLiteral("block");
    const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return;
    const auto fd = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
    if (fd.isValid())
        m_fd = ::dup(fd.fileDescriptor()); // the reply's descriptor closes with it
}

IdleInhibitor& IdleInhibitor::operator=(IdleInhibitor&& other) noexcept
{
    if (this != &other) {
        // The lock already held goes first; overwriting m_fd would leak its descriptor and keep
        // that lock in force.
        release();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

void IdleInhibitor::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Back to -1, so the destructor after an explicit release closes nothing.
    m_fd = -1;
}
