#include "CliClient.h"

#include "Intents/InstanceAddress.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace {

// How long one wait of the loops below lasts before the interruption is looked at.
constexpr int pollMs = 50;

bool connectOnce(QLocalSocket& socket, const QString& path)
{
    socket.connectToServer(path);
    return socket.waitForConnected(1000);
}

// Whether the process still lives (it was started detached: never our child, never a zombie).
bool isAlive(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH);
}

} // namespace

CliClient::CliClient(Options options)
    : m_options(std::move(options))
{
    if (m_options.program.isEmpty())
        m_options.program = defaultProgram();
}

QString CliClient::defaultProgram()
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ovrane"));
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStandardPaths::findExecutable(QStringLiteral("ovrane"));
}

bool CliClient::connect(QLocalSocket& socket, const std::atomic<bool>& interrupted)
{
    const QString path = InstanceAddress::socketPath(m_options.uiTesting);
    if (connectOnce(socket, path))
        return true;
    if (!m_options.startWhenNotRunning || m_options.program.isEmpty()) {
        m_failure = Failure::unreachable;
        return false;
    }
    QStringList arguments{QStringLiteral("--background")};
    if (m_options.uiTesting)
        arguments.prepend(QStringLiteral("-ui-testing"));
    // Started on its own, as a desktop launcher would: it outlives this command, so it must
    // not hold this command's output open (a script reading it would wait for ever).
    QProcess application;
    application.setProgram(m_options.program);
    application.setArguments(arguments);
    application.setStandardInputFile(QProcess::nullDevice());
    application.setStandardOutputFile(QProcess::nullDevice());
    application.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!application.startDetached(&pid)) {
        m_failure = Failure::unreachable;
        return false;
    }
    const QDeadlineTimer deadline(m_options.startPatienceMs);
    while (true) {
        if (interrupted) {
            m_failure = Failure::interrupted;
            return false;
        }
        // Asked before it is seen alive: a start that handed over to another instance ends at once.
        const bool alive = isAlive(pid);
        socket.abort();
        socket.connectToServer(path);
        if (socket.waitForConnected(pollMs))
            return true;
        if (!alive) {
            // The program it started ended without listening (no display, a broken store…):
            // no use waiting for it.
            m_failure = Failure::notStarted;
            return false;
        }
        if (deadline.hasExpired()) {
            m_failure = Failure::unreachable;
            return false;
        }
        QThread::msleep(pollMs);
    }
}

std::optional<IntentReply> CliClient::exchange(QLocalSocket& socket, const IntentRequest& request, const std::atomic<bool>& interrupted,
                                               const std::function<void(const IntentReply&)>& progress)
{
    socket.write(request.encode() + '\n');
    if (!socket.waitForBytesWritten(5000) && socket.bytesToWrite() > 0) {
        m_failure = Failure::unreachable;
        return std::nullopt;
    }
    QByteArray answer;
    const QDeadlineTimer patience = m_options.replyPatienceMs > 0 ? QDeadlineTimer(m_options.replyPatienceMs)
                                                                    : QDeadlineTimer(QDeadlineTimer::Forever);
    while (true) {
        // Whole lines first: progress notes, then the reply.
        while (true) {
            const qsizetype end = answer.indexOf('\n');
            if (end < 0)
                break;
            std::optional<IntentReply> reply = IntentReply::decode(answer.left(end));
            answer.remove(0, end + 1);
            if (!reply) {
                m_failure = Failure::unreadableReply;
                return std::nullopt;
            }
            if (reply->isFinal())
                return reply;
            if (progress)
                progress(*reply);
        }
        if (interrupted) {
            m_failure = Failure::interrupted;
            return std::nullopt;
        }
        if (patience.hasExpired()) {
            m_failure = Failure::unreachable;
            return std::nullopt;
        }
        if (answer.size() > IntentReply::maximumEncodedSize) {
            m_failure = Failure::unreadableReply;
            return std::nullopt;
        }
        if (socket.waitForReadyRead(pollMs)) {
            answer += socket.readAll();
            continue;
        }
        if (socket.state() != QLocalSocket::ConnectedState) {
            answer += socket.readAll();
            if (!answer.contains('\n')) {
                m_failure = Failure::unreachable;
                return std::nullopt;
            }
        }
    }
}

std::optional<IntentReply> CliClient::send(const IntentRequest& request, const std::atomic<bool>& interrupted,
                                           const std::function<void(const IntentReply&)>& progress)
{
    for (int attempt = 0;; ++attempt) {
        QLocalSocket socket;
        if (!connect(socket, interrupted))
            return std::nullopt;
        std::optional<IntentReply> reply = exchange(socket, request, interrupted, progress);
        if (!reply || reply->status != IntentReply::Status::busy || attempt >= m_options.busyRetries)
            return reply;
        // Nothing was done: asked again a little later, while the others finish.
        const QDeadlineTimer pause(std::min(100 * (attempt + 1), 1000));
        while (!pause.hasExpired()) {
            if (interrupted) {
                m_failure = Failure::interrupted;
                return std::nullopt;
            }
            QThread::msleep(pollMs);
        }
    }
}
