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

namespace {

// How long one wait of the loops below lasts before the interruption is looked at.
constexpr int pollMs = 50;

bool connectOnce(QLocalSocket& socket, const QString& path)
{
    socket.connectToServer(path);
    return socket.waitForConnected(1000);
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

std::optional<IntentReply> CliClient::send(const IntentRequest& request, const std::atomic<bool>& interrupted)
{
    const QString path = InstanceAddress::socketPath(m_options.uiTesting);
    QLocalSocket socket;
    if (!connectOnce(socket, path)) {
        if (m_options.program.isEmpty()) {
            m_failure = Failure::unreachable;
            return std::nullopt;
        }
        QStringList arguments{QStringLiteral("--background")};
        if (m_options.uiTesting)
            arguments.prepend(QStringLiteral("-ui-testing"));
        // Started on its own, as a desktop launcher would: it outlives this command, so it
        // must not hold this command's output open (a script reading it would wait for ever).
        QProcess application;
        application.setProgram(m_options.program);
        application.setArguments(arguments);
        application.setStandardInputFile(QProcess::nullDevice());
        application.setStandardOutputFile(QProcess::nullDevice());
        application.setStandardErrorFile(QProcess::nullDevice());
        if (!application.startDetached()) {
            m_failure = Failure::unreachable;
            return std::nullopt;
        }
        const QDeadlineTimer deadline(m_options.startPatienceMs);
        while (true) {
            if (interrupted) {
                m_failure = Failure::interrupted;
                return std::nullopt;
            }
            socket.abort();
            socket.connectToServer(path);
            if (socket.waitForConnected(pollMs))
                break;
            if (deadline.hasExpired()) {
                m_failure = Failure::unreachable;
                return std::nullopt;
            }
            QThread::msleep(pollMs);
        }
    }
    socket.write(request.encode() + '\n');
    if (!socket.waitForBytesWritten(5000) && socket.bytesToWrite() > 0) {
        m_failure = Failure::unreachable;
        return std::nullopt;
    }
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (interrupted) {
            m_failure = Failure::interrupted;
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
    std::optional<IntentReply> reply = IntentReply::decode(answer.left(answer.indexOf('\n')));
    if (!reply)
        m_failure = Failure::unreadableReply;
    return reply;
}
