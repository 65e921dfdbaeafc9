#include "App/SingleInstance.h"

#include "Intents/InstanceAddress.h"
#include "Intents/IntentRequest.h"
#include "Logging/Log.h"
#include "Paths/StandardPaths.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr char acknowledgement[] = "ok\n";
constexpr char quittingAnswer[] = "quitting\n";
// How often the listener is checked: the system closes it when an accept fails.
constexpr int listenerCheckMilliseconds = 1000;
// A connection being read is let go for a newcomer only once it had this long to send its
// request (a peer of ours sends it as soon as it is connected).
constexpr qint64 readingGraceMilliseconds = 500;
constexpr const char* readingSinceProperty = "ovraneReadingSince";

// Whether the socket file is one this user made (a socket, not reachable through a link), so
// that a request goes to no one else.
bool isOwnSocket(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode)
           && info.st_uid == ::geteuid();
}

} // namespace

QString SingleInstance::defaultName(bool forUITests)
{
    return InstanceAddress::name(forUITests);
}

QString SingleInstance::defaultDirectory()
{
    return InstanceAddress::directory();
}

QString SingleInstance::defaultLockPath(bool forUITests)
{
    return QDir(StandardPaths::dataDirectory())
        .filePath(forUITests ? QStringLiteral("ui-testing.lock") : QStringLiteral("default.store.lock"));
}

SingleInstance::SingleInstance(const QString& name, const QString& directory, QObject* parent, const QString& lockPath)
    : QObject(parent)
    , m_name(name)
    , m_directory(directory)
    , m_lockPath(lockPath.isEmpty() ? QDir(directory).filePath(name + QStringLiteral(".lock")) : lockPath)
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
    return m_lockPath;
}

SingleInstance::Outcome SingleInstance::claim(const ExternalRequest& request, std::chrono::milliseconds waitForLock)
{
    // The socket's folder must be this user's alone: elsewhere another user could listen in
    // our place and receive the files opened, or make our start end silently.
    if (!StandardPaths::ensurePrivateDirectory(m_directory)) {
        OVRANE_LOG_ERROR("app") << "the folder of the instance socket is not private:" << Log::privateText(m_directory);
        return Outcome::unreachable;
    }
    StandardPaths::ensureDirectory(QFileInfo(m_lockPath).absolutePath());
    m_lock = std::make_unique<QLockFile>(m_lockPath);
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
    const bool heldByAnother = m_lock->error() == QLockFile::LockFailedError;
    m_lock.reset();
    if (heldByAnother) {
        switch (forward(request)) {
        case Handover::taken:
            return Outcome::forwarded;
        case Handover::quitting:
            // The instance ends: this start follows it.
            m_lock = std::make_unique<QLockFile>(m_lockPath);
            m_lock->setStaleLockTime(0);
            if (m_lock->tryLock(int(quittingPatience.count())) && listen())
                return Outcome::primary;
            m_lock.reset();
            return Outcome::unreachable;
        case Handover::failed:
            break;
        }
    }
    // A lock that was never written, or one whose owner is gone but which sits in a folder that
    // can no longer be written (so it cannot be taken over), is no running instance: the start
    // goes on and says what the folder has.
    const QString folder = QFileInfo(m_lockPath).absolutePath();
    const LockProblem problem = folderProblem(folder);
    if (heldByAnother && problem == LockProblem::none)
        return Outcome::unreachable;
    m_lockProblem = problem == LockProblem::none ? LockProblem::notWritable : problem;
    OVRANE_LOG_ERROR("app") << "the instance lock cannot be written in" << Log::privateText(folder);
    // Two starts of one such folder: the later one hands its request to the earlier.
    if (!heldByAnother && isOwnSocket(socketPath()) && forward(request) == Handover::taken)
        return Outcome::forwarded;
    return listen() ? Outcome::withoutLock : Outcome::unreachable;
}

SingleInstance::LockProblem SingleInstance::folderProblem(const QString& directory)
{
    const QByteArray path = QFile::encodeName(directory);
    struct statvfs volume {};
    if (::statvfs(path.constData(), &volume) == 0) {
        if (volume.f_flag & ST_RDONLY)
            return LockProblem::readOnly;
        if (volume.f_bavail == 0)
            return LockProblem::diskFull;
    }
    if (::access(path.constData(), W_OK) != 0)
        return errno == EROFS ? LockProblem::readOnly : LockProblem::notWritable;
    return LockProblem::none;
}

bool SingleInstance::listen()
{
    // We hold the lock, so a socket file still there was left by a process that is gone.
    QLocalServer::removeServer(socketPath());
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    server->setMaxPendingConnections(maximumConnections);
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
    if (!m_watch) {
        m_watch = new QTimer(this);
        m_watch->setInterval(listenerCheckMilliseconds);
        connect(m_watch, &QTimer::timeout, this, &SingleInstance::keepListening);
        m_watch->start();
    }
    return true;
}

void SingleInstance::keepListening()
{
    // A failed accept (no descriptor left, a connection reset before it was taken) closes the
    // server for good: listen again, which the lock still allows.
    if (!m_server || (m_server->isListening() && m_server->socketDescriptor() != -1))
        return;
    OVRANE_LOG_WARNING("app") << "the listener for other starts stopped:" << m_server->errorString();
    QLocalServer* stopped = m_server;
    m_server = nullptr;
    stopped->deleteLater();
    if (!listen())
        m_server = nullptr;
}

void SingleInstance::serve(QLocalSocket* socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (m_reading.size() >= maximumConnections) {
        // The oldest connection still without a whole request after a grace time goes: a peer
        // that answers in time has sent its line long before, so only a slow or silent one is
        // let go. Without such a one, the newcomer is.
        const auto slow = std::find_if(m_reading.cbegin(), m_reading.cend(), [](const QLocalSocket* waiting) {
            return waiting->property(readingSinceProperty).toLongLong() + readingGraceMilliseconds <= QDateTime::currentMSecsSinceEpoch();
        });
        QLocalSocket* closed = slow != m_reading.cend() ? *slow : socket;
        OVRANE_LOG_WARNING("app") << "too many connections from other starts: one still reading is closed";
        m_reading.removeOne(closed);
        closed->abort();
        closed->deleteLater();
        if (closed == socket)
            return;
    }
    socket->setProperty(readingSinceProperty, QDateTime::currentMSecsSinceEpoch());
    m_reading.append(socket);
    const auto doneReading = [this, socket] { m_reading.removeOne(socket); };
    connect(socket, &QObject::destroyed, this, doneReading);
    // A connection that never sends a whole request is closed after a while.
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, socket, [socket] {
        OVRANE_LOG_WARNING("app") << "a connection from another start stayed idle";
        socket->abort();
        socket->deleteLater();
    });
    idle->start(m_idleTimeout);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, idle, doneReading] {
        buffer->append(socket->readAll());
        if (buffer->size() > ExternalRequest::maximumEncodedSize) {
            OVRANE_LOG_WARNING("app") << "a request from another start was too large";
            socket->abort();
            socket->deleteLater();
            return;
        }
        const qsizetype end = buffer->indexOf('\n');
        if (end < 0)
            return;
        const QByteArray line = buffer->left(end);
        buffer->clear();
        doneReading();
        if (m_intentHandler && IntentRequest::isIntentMessage(line)) {
            // One request per connection: what the peer sends after it is not read. The
            // intent takes the time it takes; the connection waits for its answer.
            disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
            idle->stop();
            QPointer<QLocalSocket> guarded(socket);
            m_intentHandler(line, [guarded](const QByteArray& reply, bool final) {
                if (!guarded)
                    return;
                guarded->write(reply + '\n');
                if (final)
                    guarded->disconnectFromServer();
                else
                    guarded->flush();
            });
            return;
        }
        if (m_quitting) {
            socket->write(quittingAnswer);
            socket->disconnectFromServer();
            return;
        }
        const std::optional<ExternalRequest> request = ExternalRequest::decode(line);
        if (!request) {
            OVRANE_LOG_WARNING("app") << "a request from another start could not be read";
            socket->disconnectFromServer();
            return;
        }
        idle->start(m_idleTimeout); // the answer gets its time too
        const QStringList unknown = m_objectCheck && !request->objectIdentifiers.isEmpty()
                                        ? m_objectCheck(request->objectIdentifiers)
                                        : QStringList();
        // "ok", followed by the identifiers not found, one per tab.
        socket->write(unknown.isEmpty() ? QByteArray(acknowledgement)
                                        : QByteArray("ok\t") + unknown.join(QLatin1Char('\t')).toUtf8() + '\n');
        socket->flush();
        emit requestReceived(*request);
    });
}

SingleInstance::Handover SingleInstance::forward(const ExternalRequest& request)
{
    const QDeadlineTimer deadline(connectPatience);
    QLocalSocket socket;
    while (true) {
        // Only our own socket gets the request.
        if (isOwnSocket(socketPath())) {
            socket.connectToServer(socketPath());
            if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime()))))
                break;
        }
        if (deadline.hasExpired())
            return Handover::failed;
        QThread::msleep(50); // the instance may not listen yet
    }
    socket.write(request.encode() + '\n');
    socket.flush();
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (!socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()) + 1000)))
            return Handover::failed;
        answer += socket.readAll();
    }
    if (answer == acknowledgement)
        return Handover::taken;
    if (answer == quittingAnswer)
        return Handover::quitting;
    if (!answer.startsWith("ok\t") || answer.count('\n') != 1)
        return Handover::failed;
    m_unknownObjects.clear();
    for (const QByteArray& identifier : answer.mid(3).trimmed().split('\t'))
        if (!identifier.isEmpty())
            m_unknownObjects.append(QString::fromUtf8(identifier));
    return Handover::taken;
}

void SingleInstance::stopListening()
{
    delete m_watch;
    m_watch = nullptr;
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
}

void SingleInstance::release()
{
    stopListening();
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
}
