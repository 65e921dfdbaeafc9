#include "App/SingleInstance.h"

#include "Intents/InstanceAddress.h"
#include "Intents/IntentRequest.h"
#include "Logging/Log.h"
#include "Paths/StandardPaths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>

namespace {

constexpr char acknowledgement[] = "ok\n";

} // namespace

QString SingleInstance::defaultName(bool forUITests)
{
    return InstanceAddress::name(forUITests);
}

QString SingleInstance::defaultDirectory()
{
    return InstanceAddress::directory();
}

SingleInstance::SingleInstance(const QString& name, const QString& directory, QObject* parent)
    : QObject(parent)
    , m_name(name)
    , m_directory(directory)
{
}

SingleInstance::~SingleInstance()
{
    release();
}

QString SingleInstance::socketPath() const
{
    return QDir(m_directory).filePath(m_name + QStringLiteral(".socket"));
}

QString SingleInstance::lockPath() const
{
    return QDir(m_directory).filePath(m_name + QStringLiteral(".lock"));
}

SingleInstance::Outcome SingleInstance::claim(const ExternalRequest& request, std::chrono::milliseconds waitForLock)
{
    StandardPaths::ensureDirectory(m_directory);
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Only a lock whose owner is gone is stale, however old it is.
    m_lock->setStaleLockTime(0);
    if (waitForLock.count() > 0) {
        if (m_lock->tryLock(int(waitForLock.count())) && listen())
            return Outcome::primary;
        m_lock.reset();
        return Outcome::stillRunning;
    }
    if (m_lock->tryLock(0)) {
        if (listen())
            return Outcome::primary;
        m_lock.reset();
        return Outcome::unreachable;
    }
    m_lock.reset();
    return forward(request) ? Outcome::forwarded : Outcome::unreachable;
}

bool SingleInstance::listen()
{
    // We hold the lock, so a socket file still there was left by a process that is gone.
    QLocalServer::removeServer(socketPath());
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath())) {
        OVRANE_LOG_ERROR("app") << "cannot listen for other starts:" << server->errorString();
        delete server;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, [this, server] {
        while (QLocalSocket* socket = server->nextPendingConnection())
            serve(socket);
    });
    m_server = server;
    return true;
}

void SingleInstance::serve(QLocalSocket* socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        if (buffer->size() > ExternalRequest::maximumEncodedSize) {
            OVRANE_LOG_WARNING("app") << "a request from another start was too large";
            socket->abort();
            return;
        }
        const qsizetype end = buffer->indexOf('\n');
        if (end < 0)
            return;
        const QByteArray line = buffer->left(end);
        buffer->clear();
        if (m_intentHandler && IntentRequest::isIntentMessage(line)) {
            // One request per connection: what the peer sends after it is not read.
            disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
            QPointer<QLocalSocket> guarded(socket);
            m_intentHandler(line, [guarded](const QByteArray& reply) {
                if (!guarded)
                    return;
                guarded->write(reply + '\n');
                guarded->disconnectFromServer();
            });
            return;
        }
        const std::optional<ExternalRequest> request = ExternalRequest::decode(line);
        if (!request) {
            OVRANE_LOG_WARNING("app") << "a request from another start could not be read";
            socket->disconnectFromServer();
            return;
        }
        socket->write(acknowledgement);
        socket->flush();
        emit requestReceived(*request);
    });
}

bool SingleInstance::forward(const ExternalRequest& request)
{
    const QDeadlineTimer deadline(connectPatience);
    QLocalSocket socket;
    while (true) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50); // the instance may not listen yet
    }
    socket.write(request.encode() + '\n');
    socket.flush();
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (!socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()) + 1000)))
            return false;
        answer += socket.readAll();
    }
    return answer == acknowledgement;
}

void SingleInstance::release()
{
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
}
