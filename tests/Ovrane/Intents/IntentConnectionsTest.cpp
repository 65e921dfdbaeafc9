// The instance socket's intent connections: a long intent is waited for whatever the reading
// time, its progress lines come before its reply, and peers that trickle their bytes do not
// keep the others out.
#include "App/SingleInstance.h"
#include "Intents/IntentReply.h"
#include "Intents/IntentRequest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

QByteArray requestLine(const char* intent)
{
    IntentRequest request;
    request.intent = QLatin1String(intent);
    return request.encode() + '\n';
}

// Every line the instance sends on the connection until it closes it (or 10 s pass).
QList<QByteArray> linesFrom(QLocalSocket& socket)
{
    QByteArray bytes;
    QElapsedTimer timer;
    timer.start();
    while (socket.state() == QLocalSocket::ConnectedState && timer.elapsed() < 10000) {
        if (socket.bytesAvailable() == 0)
            QTest::qWait(10);
        bytes += socket.readAll();
    }
    bytes += socket.readAll();
    return bytes.split('\n').mid(0, bytes.count('\n'));
}

} // namespace

TEST(IntentConnections, ALongIntentIsWaitedForPastTheReadingTimeWithItsProgress)
{
    QTemporaryDir runtime;
    SingleInstance instance(QStringLiteral("ovrane-test"), runtime.path());
    instance.setIdleTimeout(std::chrono::milliseconds(200));
    // An intent that says it started, then answers well after the reading time.
    instance.setIntentHandler([&instance](const QByteArray&, SingleInstance::Answer answer) {
        answer(IntentReply::progressNote(QStringLiteral("Commencé…")).encode(), false);
        QTimer::singleShot(900, &instance, [answer] { answer(IntentReply::done(qint64(3)).encode(), true); });
    });
    ASSERT_EQ(instance.claim({}), SingleInstance::Outcome::primary);
    QLocalSocket socket;
    socket.connectToServer(instance.socketPath());
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write(requestLine("import"));
    socket.flush();
    const QList<QByteArray> lines = linesFrom(socket);
    ASSERT_EQ(lines.size(), 2);
    const auto note = IntentReply::decode(lines.at(0));
    const auto reply = IntentReply::decode(lines.at(1));
    ASSERT_TRUE(note && reply);
    EXPECT_EQ(note->status, IntentReply::Status::progress);
    EXPECT_EQ(note->message, QStringLiteral("Commencé…"));
    EXPECT_EQ(reply->status, IntentReply::Status::done);
    EXPECT_EQ(reply->value.toInteger(), 3);
}

TEST(IntentConnections, PeersThatTrickleTheirBytesDoNotKeepTheOthersOut)
{
    QTemporaryDir runtime;
    SingleInstance instance(QStringLiteral("ovrane-test"), runtime.path());
    instance.setIntentHandler([](const QByteArray&, SingleInstance::Answer answer) { answer(IntentReply::done(true).encode(), true); });
    ASSERT_EQ(instance.claim({}), SingleInstance::Outcome::primary);
    // More slow peers than are read at once, each with a request it never finishes.
    std::vector<std::unique_ptr<QLocalSocket>> slow;
    for (int i = 0; i < SingleInstance::maximumConnections + 8; ++i) {
        slow.push_back(std::make_unique<QLocalSocket>());
        slow.back()->connectToServer(instance.socketPath());
        ASSERT_TRUE(slow.back()->waitForConnected(2000));
        slow.back()->write("{\"ovrane-intent\":1,");
        slow.back()->flush();
        QCoreApplication::processEvents(); // the instance takes it in
    }
    // Past the time a peer of ours takes to send its request.
    QTest::qWait(700);
    // Calls that come meanwhile are all answered, long before the slow peers' time is up.
    int answered = 0;
    for (int call = 0; call < 12; ++call) {
        for (auto& peer : slow) {
            peer->write(" ");
            peer->flush();
        }
        QLocalSocket socket;
        socket.connectToServer(instance.socketPath());
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(requestLine("suggestions"));
        socket.flush();
        const QList<QByteArray> lines = linesFrom(socket);
        if (lines.size() == 1 && IntentReply::decode(lines.first()))
            ++answered;
    }
    EXPECT_EQ(answered, 12);
}
