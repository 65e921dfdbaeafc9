/*
 * Checks what becomes of unsaved catalogue changes when the program is told to quit. One case
 * starts this same binary again as a child process, waits for its word on standard output, sends
 * it SIGTERM, then reopens the store to count what was written. The other stays in one process: it
 * makes the store refuse inserts through a second SQLite connection and follows the answer given
 * to the quit question. Each case works in its own temporary directory.
 */
#include "App/AppController.h"
#include "App/WindowManager.h"
#include "App/LaunchEnvironment.h"
#include "Defaults/UserDefaults.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Store/Object3D.h"
#include "Store/OvraneDataController.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <cstdio>

namespace {

constexpr const char* childStoreVariable = "OVRANE_TEST_SAVE_ON_QUIT_STORE";

Object3D* newObject(const QString& name)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return new Object3D(name, QUrl::fromLocalFile(QStringLiteral("/m/") + name + QStringLiteral(".stl")), QStringLiteral("stl"), 10,
                        QStringLiteral("m"), QByteArray(), now, now);
}

// Opens the store afresh, so the count comes from what is on disk and not from a context that
// still holds unsaved objects.
qint64 storedObjects(const QString& dataDirectory)
{
    UserDefaults defaults(QStringLiteral("save-on-quit-reader"));
    OvraneDataController controller({dataDirectory, &defaults, std::nullopt});
    return controller.container().mainContext().fetchCount<Object3D>().value();
}

void execute(const QString& storePath, const char* sql)
{
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(storePath).constData(), &database), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(database, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(database);
    sqlite3_close(database);
}

} // namespace

// The program under test when this binary is started again by SavesPendingChangesOnSIGTERM.
TEST(SaveOnQuitChild, DISABLED_Run)
{
    const QString dataDirectory = qEnvironmentVariable(childStoreVariable);
    ASSERT_FALSE(dataDirectory.isEmpty());
    LaunchEnvironment environment({{QStringLiteral("ovrane")}, QProcessEnvironment(), dataDirectory, {}});
    AppController controller(environment);
    // Must come before "ready": the parent signals as soon as it reads that word, and SIGTERM
    // would by default kill the process without a save.
    controller.installQuitSignals();
    // Inserted but not saved here, so only the quit can bring it to the store.
    environment.sharedModelContainer().mainContext().insert(newObject(QStringLiteral("cube")));
    std::printf("ready\n");
    // Standard output is a pipe here and so is fully buffered; unflushed, the word would not reach
    // the waiting parent.
    std::fflush(stdout);
    QCoreApplication::exec();
    std::printf("quit\n");
    std::fflush(stdout);
}

TEST(SaveOnQuit, SavesPendingChangesOnSIGTERM)
{
    QTemporaryDir data;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childStoreVariable), data.path());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=SaveOnQuitChild.DISABLED_Run")});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    // The test framework writes to the same pipe, so output is gathered until the word shows up or
    // 10 seconds pass without new data.
    while (!output.contains("ready") && child.waitForReadyRead(10000))
        output += child.readAllStandardOutput();
    ASSERT_TRUE(output.contains("ready")) << output.constData();
    ::kill(child.processId(), SIGTERM);
    ASSERT_TRUE(child.waitForFinished(10000));
    output += child.readAllStandardOutput();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(output.contains("quit")) << output.constData();
    EXPECT_EQ(storedObjects(data.path()), 1);
}

TEST(SaveOnQuit, AFailingSaveAsksBeforeQuittingAndNothingIsSaidWhenNothingChanged)
{
    QTemporaryDir data;
    LaunchEnvironment environment({{QStringLiteral("ovrane")}, QProcessEnvironment(), data.path(), {}});
    AppController controller(environment);
    QStringList asked;
    bool answer = false;
    // The answer is captured by reference, so changing it later changes the reply without setting
    // the question again.
    controller.setQuitAnywayQuestion([&](const QString& error) {
        asked.append(error);
        return answer;
    });
    EXPECT_EQ(controller.savePendingChanges(), AppController::SaveOutcome::nothingToSave);

    // The store refuses new objects from now on.
    execute(QDir(data.path()).filePath(QStringLiteral("default.store")),
            "CREATE TRIGGER refuse BEFORE INSERT ON Object3D BEGIN SELECT RAISE(ABORT, 'disque plein'); END;");
    // The context accepts the object; the trigger only acts when a save reaches the store.
    environment.sharedModelContainer().mainContext().insert(newObject(QStringLiteral("vis")));

    controller.requestQuit();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().contains(QStringLiteral("disque plein"))) << asked.first().toStdString();
    EXPECT_FALSE(controller.isQuitting());
    EXPECT_TRUE(environment.sharedModelContainer().mainContext().hasChanges()); // still pending, not lost

    answer = true;
    controller.requestQuit();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_TRUE(controller.isQuitting());
    for (QWidget* window : controller.windows().windowsInOrder())
        window->close();
}
