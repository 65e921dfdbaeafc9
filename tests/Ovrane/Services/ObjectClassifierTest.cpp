/*
 * Takes the classifier from its filtering rule up to the full path from a model file to a list of
 * words. The end-to-end tests write an STL into a temporary folder, build an object whose bookmark
 * points at it, and read the answer from a future. Most of that waiting turns the event loop
 * through the fixtures' wait(); the last test deliberately does not. Failures are followed through
 * the log, because the result alone is just an empty list.
 */
#include "ServiceFixtures.h"

#include "Services/ObjectClassifier.h"
#include "Vision/ClassifyImageRequest.h"

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

using namespace ServiceFixtures;

namespace {

// Identifiers carry the input position (m0, m1, ...), since the size is read before the element is
// added. An expected list therefore shows both which entries were kept and how ties were ordered.
std::vector<ClassificationObservation> observations(std::initializer_list<float> confidences)
{
    std::vector<ClassificationObservation> list;
    for (float confidence : confidences)
        list.push_back({QStringLiteral("m%1").arg(list.size()), confidence});
    return list;
}

// The messages of the classifier's log category while it lives.
struct LogCapture {
    // Static because a Qt message handler is a plain function pointer: the lambda cannot capture
    // an instance. The list is thus shared, and the constructor empties it.
    static inline QStringList messages;
    QtMessageHandler previous;
    LogCapture()
    {
        messages.clear();
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
            // Wrapping the category in a QByteArray compares the text, not the pointers, and also
            // copes with a null category.
            if (QByteArray(context.category) == "ovrane.ObjectClassifier")
                messages.append(text);
        });
    }
    ~LogCapture() { qInstallMessageHandler(previous); }
};

} // namespace

TEST(ObjectClassifier, KeepsConfidencesAboveATenthBestFirstStableAtMostFive)
{
    struct Case {
        std::vector<ClassificationObservation> input;
        QStringList kept;
    };
    // In the first case m1, at exactly 0.1, is dropped, and the equal m2 and m3 keep their input
    // order. In the second, eight pass the threshold and the five best stay, so m2 at 0.4 is cut.
    const std::vector<Case> cases{
        {observations({0.9f, 0.1f, 0.35f, 0.35f, 0.05f, 0.6f}), {"m0", "m5", "m2", "m3"}},
        {observations({0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f}), {"m7", "m6", "m5", "m4", "m3"}},
        {observations({0.1f, 0.05f, 0.0f}), {}},
        {observations({0.5f, 0.5f, 0.5f}), {"m0", "m1", "m2"}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ObjectClassifier::keptIdentifiers(c.input), c.kept);
}

TEST(ObjectClassifier, NamesACubeACylinderAndAPlateTheSameWayEveryTime)
{
    QTemporaryDir dir;
    DeviceFileAccess files(std::nullopt);
    struct Case {
        const char* file;
        Mesh mesh;
        const char* best;
    };
    const std::vector<Case> cases{{"cube.stl", box(20, 20, 20), "cube"},
                                  {"cylindre.stl", cylinder(10, 30), "cylindre"},
                                  {"plaque.stl", box(80, 60, 3), "plaque"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(QString::fromUtf8(c.file));
        TestSupport::writeFile(path, binarySTL(c.mesh));
        // The file must exist by now, as the bookmark is created from it.
        auto object = objectFor(path);
        const QStringList first = wait(ObjectClassifier::classifyObject(*object, files));
        ASSERT_FALSE(first.isEmpty());
        EXPECT_EQ(first.first().toStdString(), c.best) << first.join(", ").toStdString();
        EXPECT_LE(first.size(), ObjectClassifier::maximumIdentifiers);
        for (const QString& word : first)
            EXPECT_TRUE(ClassifyImageRequest::vocabulary().contains(word));
        // A second full run must give the same words in the same order, not just the same best
        // one.
        EXPECT_EQ(wait(ObjectClassifier::classifyObject(*object, files)), first);
    }
}

TEST(ObjectClassifier, NoSnapshotOrAnEmptyPictureGivesNothingAndOneLogLine)
{
    QTemporaryDir dir;
    DeviceFileAccess files(std::nullopt);
    const QString path = dir.filePath(QStringLiteral("parti.stl"));
    TestSupport::writeFile(path, binarySTL(box(1, 1, 1)));
    // Built while the file is still there, so the object holds a real bookmark and the failure
    // comes later, when the model is needed.
    auto object = objectFor(path, QStringLiteral("Pièce perdue"));
    ASSERT_TRUE(QFile::remove(path));

    LogCapture log;
    EXPECT_TRUE(wait(ObjectClassifier::classifyObject(*object, files)).isEmpty());
    ASSERT_EQ(LogCapture::messages.size(), 1);
    EXPECT_TRUE(LogCapture::messages.first().startsWith(QStringLiteral("Impossible de générer un aperçu pour")));

    // A picture with nothing drawn is refused by the classifier: the second message.
    QImage empty(64, 64, QImage::Format_ARGB32);
    empty.fill(Qt::transparent);
    EXPECT_TRUE(ObjectClassifier::classifySnapshot(empty, {}, QStringLiteral("Vide")).isEmpty());
    // Messages accumulate within one capture: one from the missing file plus one from this
    // picture.
    ASSERT_EQ(LogCapture::messages.size(), 2);
    EXPECT_TRUE(LogCapture::messages.last().startsWith(QStringLiteral("Échec de la classification Vision:")));
}

// Once the request is made, the answer needs nothing of the GUI thread: it comes while that
// thread waits for it without turning its event loop (as a caller blocking on the future would).
TEST(ObjectClassifier, TheAnswerComesWhileTheGUIThreadWaitsForIt)
{
    QTemporaryDir dir;
    DeviceFileAccess files(std::nullopt);
    const QString path = dir.filePath(QStringLiteral("cube.stl"));
    TestSupport::writeFile(path, binarySTL(box(20, 20, 20)));
    auto object = objectFor(path);
    // The process's renderer gets its surface from the GUI thread once, on its first use.
    ASSERT_FALSE(wait(ObjectClassifier::classifyObject(*object, files)).isEmpty());

    QFuture<QStringList> answer = ObjectClassifier::classifyObject(*object, files);
    QDeadlineTimer deadline(TestSupport::eventWaitMilliseconds);
    // Sleeping delivers no events, so an answer that needed this thread's event loop would run
    // into the deadline.
    while (!answer.isFinished() && !deadline.hasExpired())
        QThread::msleep(5);
    // Checked before result(), which would otherwise block on an unfinished future.
    ASSERT_TRUE(answer.isFinished());
    EXPECT_EQ(answer.result().first().toStdString(), "cube");
}
