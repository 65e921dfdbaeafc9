#pragma once

#include "App/ExternalRequest.h"

#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QTimer;

// One Ovrane per user and store. The first process takes a lock file beside the store (so two
// processes never share it, whatever their runtime folders) and listens on a local socket in a
// folder private to its user; a later start hands its files and object addresses to it as one
// line of JSON, waits for the answer and ends. A socket or lock left by a crash is recognised
// (no live owner) and taken over. A relaunched process instead waits, for a bounded time, for
// the old one to let go of the lock, so two processes never share the store; so does a start
// that the instance tells it is quitting. A data folder that cannot hold the lock at all
// (read-only, or on a full disk) is told apart from a lock another process holds: the start
// then goes on without the lock (and must write nothing there), after handing its request to
// an instance that listens already. The listener reads a bounded number of connections at
// once, each for a bounded time: a connection that has not sent its whole request when a new
// one comes and the table is full is the one let go (a peer that trickles its bytes starves
// nobody). Once its request is whole, a connection waits for its answer as long as the intent
// runs. The listener listens again when the system made it stop (an accept that failed).
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        primary,     // this process is the instance and listens
        forwarded,   // the running instance took the request
        unreachable, // another instance holds the lock but did not answer, or no private folder
        stillRunning, // a relaunch whose old process kept the lock past the wait
        withoutLock   // this process listens, but the data folder cannot hold the lock: see lockProblem()
    };

    // Why the lock could not be written.
    enum class LockProblem { none, readOnly, diskFull, notWritable };
    LockProblem lockProblem() const { return m_lockProblem; }
    // What the folder at that path says when a file cannot be made in it.
    static LockProblem folderProblem(const QString& directory);

    // "ovrane-<uid>-<hash of the data folder>", followed by "-ui-testing" for UI-test runs: they
    // work on a catalogue of their own and never reach the user's running instance.
    static QString defaultName(bool forUITests = false);
    // The folder of the socket: the user's runtime folder when it is private to the user, else
    // a private folder of the data folder.
    static QString defaultDirectory();
    // The lock beside the store: "default.store.lock" in the data folder ("ui-testing.lock" for
    // UI-test runs).
    static QString defaultLockPath(bool forUITests = false);

    // An empty `lockPath` puts the lock beside the socket, named after the instance.
    explicit SingleInstance(const QString& name = defaultName(), const QString& directory = defaultDirectory(),
                            QObject* parent = nullptr, const QString& lockPath = {});
    ~SingleInstance() override;

    QString socketPath() const;
    QString lockPath() const;

    // Without a wait: becomes the instance, or forwards `request` to the running one.
    // With a wait (relaunch): waits up to that long for the lock, never forwards.
    Outcome claim(const ExternalRequest& request, std::chrono::milliseconds waitForLock = std::chrono::milliseconds(0));
    // Stops listening and lets go of the lock.
    void release();
    // The application quits: a later start is told so instead of having its request taken (a
    // quitting process would open a window that no longer answers), and waits for the lock.
    void beginQuitting() { m_quitting = true; }
    bool isPrimary() const { return m_server != nullptr; }

    // Takes the command line's intent requests (IntentRequest lines) off the socket: the
    // handler gets the line and answers with reply lines, the last one `final` (progress lines
    // before it); one request per connection. Without a handler such lines are refused like
    // any unreadable request.
    using Answer = std::function<void(const QByteArray& reply, bool final)>;
    // Which object identifiers of a forwarded request the catalogue does not hold: the
    // forwarding start says so and ends in failure (the request is handled all the same).
    using ObjectCheck = std::function<QStringList(const QStringList& identifiers)>;
    void setObjectCheck(ObjectCheck check) { m_objectCheck = std::move(check); }
    // After a forwarded claim: the identifiers the running instance did not find.
    const QStringList& unknownObjects() const { return m_unknownObjects; }
    using IntentHandler = std::function<void(const QByteArray& line, Answer answer)>;
    void setIntentHandler(IntentHandler handler) { m_intentHandler = std::move(handler); }

    // How long a forwarding process tries to reach the instance (it may be starting).
    static constexpr std::chrono::milliseconds connectPatience{3000};
    // How long a start whose instance no longer listens (it quits) waits for its lock.
    static constexpr std::chrono::milliseconds quittingPatience{15000};
    // Connections read at once (past it, a new one lets the oldest still reading go), and how
    // long one may take to send its whole request, however it trickles its bytes.
    static constexpr int maximumConnections = 64;
    static constexpr std::chrono::milliseconds defaultIdleTimeout{3000};
    void setIdleTimeout(std::chrono::milliseconds timeout) { m_idleTimeout = timeout; }

signals:
    // A request from another start, on the GUI thread.
    void requestReceived(const ExternalRequest& request);

private:
    bool listen();
    enum class Handover { taken, quitting, failed };
    Handover forward(const ExternalRequest& request);
    void stopListening();
    void serve(QLocalSocket* socket);
    void keepListening();

    QString m_name;
    QString m_directory;
    QString m_lockPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    IntentHandler m_intentHandler;
    ObjectCheck m_objectCheck;
    QStringList m_unknownObjects;
    QTimer* m_watch = nullptr;
    // The connections whose request is not whole yet, oldest first.
    QList<QLocalSocket*> m_reading;
    std::chrono::milliseconds m_idleTimeout = defaultIdleTimeout;
    LockProblem m_lockProblem = LockProblem::none;
    bool m_quitting = false;
};
