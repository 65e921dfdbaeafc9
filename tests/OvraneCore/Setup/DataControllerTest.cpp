// The store set-up in a temporary data folder: every row of the outcome table, the preference
// rules and the quarantine of an unreadable store.
#include "Cloud/CloudFolder.h"
#include "Defaults/UserDefaults.h"
#include "Persistence/Database.h"
#include "Persistence/ModelContext.h"
#include "Store/Library.h"
#include "Store/OvraneDataController.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Gives each test its own data folder, cloud folder and preferences; the random identifier in the
// preferences' name keeps settings from passing between tests or runs. The environment holds a
// pointer to the preferences, so this object has to be declared before the controller and outlive
// it.
struct StoreFolders {
    QTemporaryDir data;
    QTemporaryDir cloud;
    UserDefaults defaults{QStringLiteral("DataControllerTest-") + QUuid::createUuid().toString(QUuid::Id128)};

    // Must name the same file the controller derives from the data folder on its own; the tests
    // compare the two paths.
    QString storePath() const { return data.filePath(QStringLiteral("default.store")); }
    OvraneDataController::Environment environment() { return {data.path(), &defaults, std::nullopt}; }
    void want(bool cloudWanted) { defaults.setValue(QString::fromLatin1(OvraneDataController::cloudSyncEnabledKey), cloudWanted); }
    void chooseCloudFolder(const QString& path) { defaults.setValue(QString::fromLatin1(CloudFolder::pathKey), path); }
    // The file exists but lacks the header SQLite expects, so opening it fails. Had it been
    // absent, a new store would simply have been created.
    void breakStore() { TestSupport::writeFile(storePath(), QByteArray(8192, 'g')); }
};

// A store that works: a record saved in it is there when it is opened again.
void expectWorking(ModelContainer& container)
{
    // Needs a store without libraries: the count is checked to be exactly 1, so a second call on
    // the same container would find 2 and fail.
    container.mainContext().insert(new Library(QStringLiteral("L"), QStringLiteral("cube.fill")));
    ASSERT_TRUE(container.mainContext().save());
    EXPECT_EQ(container.mainContext().fetchCount<Library>().value(), 1);
}

} // namespace

// The set-up itself mirrors nothing: it opens the local store and hands the checked folder to
// the mirror, which alone makes the catalogue "mirrored" once it runs.
TEST(DataController, AServingCloudFolderIsHandedToTheMirrorAndTheStoreStaysLocal)
{
    StoreFolders setUp;
    setUp.want(true);
    setUp.chooseCloudFolder(setUp.cloud.path());
    // The constructor does the whole set-up, so preferences and files have to be in place before
    // this line.
    OvraneDataController controller(setUp.environment());
    EXPECT_FALSE(controller.isDegraded());
    EXPECT_FALSE(controller.isInMemory());
    EXPECT_FALSE(controller.cloudStartupDiagnostic());
    EXPECT_FALSE(controller.cloudStartupErrorType());
    // The folder is reported in its cleaned form, so the expected path goes through the same
    // cleaning.
    EXPECT_EQ(controller.cloudFolderPath(), QDir::cleanPath(setUp.cloud.path()));
    EXPECT_FALSE(controller.isMirrored());
    EXPECT_FALSE(controller.container().configuration().inMemory);
    EXPECT_EQ(controller.container().configuration().path, setUp.storePath());
    expectWorking(controller.container());
    EXPECT_TRUE(QFileInfo::exists(setUp.storePath()));
    // Has to be checked while the controller is alive: SQLite normally removes the write-ahead log
    // when the last connection closes.
    EXPECT_TRUE(QFileInfo::exists(setUp.storePath() + QStringLiteral("-wal")));
    EXPECT_TRUE(QDir(setUp.cloud.path()).isEmpty()); // the configuration check leaves nothing behind
    controller.setMirrored(true); // what the started mirror says
    EXPECT_TRUE(controller.isMirrored());
}

TEST(DataController, CloudFailureOpensTheLocalStoreDegradedWithItsDiagnostic)
{
    struct Case {
        const char* name;
        QString folder;
        int code;
        QString reason;
    };
    QTemporaryDir scratch;
    // Only a name inside a fresh temporary folder: nothing creates it, so it is sure to be
    // missing.
    const QString missing = scratch.filePath(QStringLiteral("absent"));
    // Each way a folder can fail has its own code and reason. The code is the number shown in
    // brackets in the diagnostic, and the reason is the text after the middle dot.
    const Case cases[] = {
        {"not chosen", QString(), 1, QStringLiteral("Aucun dossier cloud n'a été choisi.")},
        {"missing", missing, 2, QStringLiteral("Le dossier cloud « %1 » est introuvable.").arg(missing)},
        // Nobody, not even the superuser, can create a file there.
        {"not writable", QStringLiteral("/proc"), 3, QStringLiteral("Le dossier cloud « /proc » n'est pas accessible en écriture.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFolders setUp;
        setUp.want(true);
        setUp.chooseCloudFolder(c.folder);
        OvraneDataController controller(setUp.environment());
        // Degraded and in memory are separate facts: here the cloud failed but the file store
        // opened at its usual path, so records are still kept on disk.
        EXPECT_TRUE(controller.isDegraded());
        EXPECT_FALSE(controller.isInMemory());
        EXPECT_TRUE(controller.cloudFolderPath().isEmpty());
        EXPECT_EQ(controller.cloudStartupErrorType(), QStringLiteral("CloudFolderError"));
        // The message is the error domain, the code, a fixed sentence and the reason. For the
        // missing folder it begins "ovrane.cloud (2): " and ends with the sentence naming that
        // folder.
        EXPECT_EQ(controller.cloudStartupDiagnostic(),
                  QStringLiteral("ovrane.cloud (%1): La synchronisation avec le cloud n'est pas disponible. \u00B7 ").arg(c.code) + c.reason);
        EXPECT_EQ(controller.container().configuration().path, setUp.storePath());
        expectWorking(controller.container());
    }
}

// The set-up's log of a cloud failure names no folder of the user's.
TEST(DataController, TheCloudFailureIsLoggedWithoutTheFoldersPath)
{
    // Static because Qt's message handler is a plain function pointer, so the lambda cannot
    // capture a local list. For the same reason it is cleared first: a repeated run in one process
    // would otherwise start with the old messages.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        logged.append(text);
    });
    QTemporaryDir scratch;
    const QString missing = scratch.filePath(QStringLiteral("Nuage de Marie"));
    StoreFolders setUp;
    setUp.want(true);
    setUp.chooseCloudFolder(missing);
    OvraneDataController controller(setUp.environment());
    // The set-up logs during construction, so the usual handler can come back right away, before
    // the checks write any output of their own.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(controller.isDegraded());
    const QString log = logged.join(QLatin1Char('\n'));
    // Shows that the failure was logged at all. Without this, the check for the missing folder
    // name would also pass on an empty log.
    EXPECT_TRUE(log.contains(QStringLiteral("[dossier cloud]"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Nuage de Marie"))) << log.toStdString();
}

TEST(DataController, BothAttemptsFailingLeavesAnInMemoryStoreWithTheCloudDiagnostic)
{
    StoreFolders setUp;
    setUp.want(true);
    // No cloud folder is chosen, so the cloud attempt fails with code 1; the broken file then
    // makes the local attempt fail too, which leaves only memory.
    setUp.breakStore();
    OvraneDataController controller(setUp.environment());
    EXPECT_TRUE(controller.isDegraded());
    EXPECT_TRUE(controller.isInMemory());
    EXPECT_EQ(controller.cloudStartupErrorType(), QStringLiteral("CloudFolderError"));
    ASSERT_TRUE(controller.cloudStartupDiagnostic());
    // The diagnostic kept is the one of the cloud attempt, although the local store failed after
    // it.
    EXPECT_TRUE(controller.cloudStartupDiagnostic()->startsWith(QStringLiteral("ovrane.cloud (1): ")));
    EXPECT_TRUE(controller.container().configuration().inMemory);
    expectWorking(controller.container());
    // The unreadable file is left as it was, for the user to quarantine.
    EXPECT_EQ(TestSupport::readFile(setUp.storePath()), QByteArray(8192, 'g'));
}

TEST(DataController, LocalStoreWhenTheCloudIsNotWanted)
{
    StoreFolders setUp;
    setUp.want(false);
    setUp.chooseCloudFolder(setUp.cloud.path()); // a folder alone does not turn mirroring on
    OvraneDataController controller(setUp.environment());
    EXPECT_FALSE(controller.isDegraded());
    EXPECT_FALSE(controller.isInMemory());
    EXPECT_FALSE(controller.cloudStartupDiagnostic());
    EXPECT_FALSE(controller.cloudStartupErrorType());
    // A chosen folder is not reported as in use while the preference is off.
    EXPECT_TRUE(controller.cloudFolderPath().isEmpty());
    expectWorking(controller.container());
}

TEST(DataController, LocalFailureWithoutCloudGivesAnInMemoryStoreWithoutDiagnostic)
{
    StoreFolders setUp;
    setUp.want(false);
    setUp.breakStore();
    OvraneDataController controller(setUp.environment());
    EXPECT_TRUE(controller.isDegraded());
    EXPECT_TRUE(controller.isInMemory());
    // The cloud diagnostic speaks of cloud failures only. A local failure is seen here from the
    // degraded and in-memory flags, so code that waits for a diagnostic would miss it.
    EXPECT_FALSE(controller.cloudStartupDiagnostic());
    EXPECT_FALSE(controller.cloudStartupErrorType());
    expectWorking(controller.container());
}

TEST(DataController, PreferenceIsDecidedOnceFromAConfiguredCloudFolder)
{
    const QString key = QString::fromLatin1(OvraneDataController::cloudSyncEnabledKey);
    {
        StoreFolders setUp; // absent, no store: off, and written so
        // The call both answers and stores its answer, so each block checks the returned value and
        // then the stored one.
        EXPECT_FALSE(OvraneDataController::cloudSyncPreference(setUp.defaults));
        EXPECT_EQ(setUp.defaults.boolValue(key), false);
    }
    {
        StoreFolders setUp; // absent, a cloud folder still configured: on
        setUp.chooseCloudFolder(setUp.cloud.path());
        EXPECT_TRUE(OvraneDataController::cloudSyncPreference(setUp.defaults));
        EXPECT_EQ(setUp.defaults.boolValue(key), true);
    }
    {
        StoreFolders setUp; // a string is no preference: replaced by the derived Boolean
        // No folder is configured here, so the derived value is off, whatever the string says.
        setUp.defaults.setValue(key, QStringLiteral("oui"));
        EXPECT_FALSE(OvraneDataController::cloudSyncPreference(setUp.defaults));
        EXPECT_EQ(setUp.defaults.boolValue(key), false);
    }
    {
        // A store whose settings file was lost: no cloud folder is known, so the store opens
        // local and nothing says the cloud is unavailable.
        StoreFolders setUp;
        {
            // The inner scope lets go of the database before the controller opens the same file.
            auto database = Database::open(setUp.storePath(), {});
            ASSERT_TRUE(database);
        }
        OvraneDataController controller(setUp.environment());
        // Nobody asked for the preference in this block: the controller's construction settled and
        // stored it.
        EXPECT_EQ(setUp.defaults.boolValue(key), false);
        EXPECT_FALSE(controller.isDegraded());
        EXPECT_FALSE(controller.isInMemory());
        EXPECT_FALSE(controller.cloudStartupDiagnostic());
        EXPECT_EQ(controller.storeProblem().kind, StoreProblem::Kind::none);
    }
}

TEST(DataController, ErrorTextsAndExceptionGuard)
{
    // The middle dot and the reason appear only when there is a reason, so an empty one leaves no
    // dangling separator. Negative codes are printed with their sign.
    EXPECT_EQ(OvraneDataController::storeErrorDescription({QStringLiteral("d"), 4, QStringLiteral("Texte."), QString()}),
              QStringLiteral("d (4): Texte."));
    EXPECT_EQ(OvraneDataController::storeErrorDescription({QStringLiteral("d"), -2, QStringLiteral("Texte."), QStringLiteral("raison")}),
              QStringLiteral("d (-2): Texte. \u00B7 raison"));

    std::optional<OvraneDataController::PlatformException> caught;
    // True means the function ran to its end. After a failure the second argument describes what
    // was thrown, with the type name and the text of what().
    EXPECT_TRUE(OvraneDataController::catchPlatformException([] {}, &caught));
    EXPECT_FALSE(caught);
    EXPECT_FALSE(OvraneDataController::catchPlatformException([] { throw std::runtime_error("boom"); }, &caught));
    ASSERT_TRUE(caught);
    EXPECT_EQ(caught->name, QStringLiteral("std::runtime_error"));
    EXPECT_EQ(caught->reason, QStringLiteral("boom"));
    // An int has no what() text, so the call still returns false but describes nothing. The
    // description left from "boom" must be cleared, or the caller would report the earlier error.
    EXPECT_FALSE(OvraneDataController::catchPlatformException([] { throw 3; }, &caught));
    EXPECT_FALSE(caught);

    auto first = OvraneDataController::makeInMemoryContainer();
    auto second = OvraneDataController::makeInMemoryContainer();
    expectWorking(*first);
    // The record saved in the first container must not show up in the second, so two in-memory
    // stores may not share one database.
    EXPECT_EQ(second->mainContext().fetchCount<Library>().value(), 0);
}

TEST(DataController, QuarantineMovesTheStoreAndItsCompanionsTogether)
{
    // A fixed moment makes the target name predictable: year, month and day, then hours, minutes
    // and seconds, all padded with zeros, giving 20240305-070809.
    const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9));
    // Covers a store on its own and one with its companions. SQLite finds the companions by the
    // store's name, so they have to move with it: the log may hold saved changes the main file
    // lacks, and one left behind would lie beside the next store created under the old name.
    for (const QStringList& present : {QStringList{""}, QStringList{"", "-wal", "-shm"}}) {
        QTemporaryDir dir;
        const QString store = dir.filePath(QStringLiteral("default.store"));
        for (const QString& suffix : present)
            TestSupport::writeFile(store + suffix, suffix.toUtf8() + "data");
        auto target = OvraneDataController::quarantineStore(store, when);
        ASSERT_TRUE(target);
        EXPECT_EQ(*target, dir.filePath(QStringLiteral("default-20240305-070809.store-illisible")));
        // The companion's suffix follows the complete new name, so the moved files still belong
        // together as one database.
        for (const QString& suffix : present) {
            EXPECT_FALSE(QFileInfo::exists(store + suffix));
            EXPECT_EQ(TestSupport::readFile(*target + suffix), suffix.toUtf8() + "data");
        }
        // As many files as before: none lost, and no extra copy left in the folder.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), present.size());
    }
}

TEST(DataController, QuarantineThatCannotMoveEveryFileMovesNone)
{
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("default.store"));
    // Each file's content ends with its own suffix, so a file put back under the wrong name would
    // be noticed.
    for (const char* suffix : {"", "-wal", "-shm"})
        TestSupport::writeFile(store + QLatin1String(suffix), QByteArray("content") + suffix);
    const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9));
    // Something already lies where the shared-memory file would go.
    const QString blocked = dir.filePath(QStringLiteral("default-20240305-070809.store-illisible-shm"));
    // Writing a file below the blocked name turns that name into a folder that is not empty, which
    // a rename cannot replace.
    TestSupport::writeFile(blocked + QStringLiteral("/inside"), "x");
    auto target = OvraneDataController::quarantineStore(store, when);
    ASSERT_FALSE(target);
    // The error names the file that could not be moved, under its old path, and not the obstacle
    // at the target.
    EXPECT_EQ(target.error().path, store + QStringLiteral("-shm"));
    // Moving only part of the set would separate the store from its log, so after a refusal all
    // three files must be at their old names with their own contents.
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_EQ(TestSupport::readFile(store + QLatin1String(suffix)), QByteArray("content") + suffix);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("default-20240305-070809.store-illisible"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("default-20240305-070809.store-illisible-wal"))));
}

// A store file that does not open is told as what it is (damaged, not writable, a full disk,
// newer), never as cloud trouble; the temporary catalogue serves and the file is left as it was.
TEST(DataController, AStoreFileThatDoesNotOpenIsToldAsWhatItIs)
{
    // Bytes of a real store made by the controller itself, from which the truncated and
    // header-only cases are cut.
    QByteArray validStore;
    {
        StoreFolders setUp;
        setUp.want(false);
        {
            OvraneDataController controller(setUp.environment());
            expectWorking(controller.container());
        }
        // Leaving write-ahead mode folds the log into the main file, so the bytes read next are
        // the whole store. The inner scope has ended the controller first, because SQLite needs
        // the database to itself for this change.
        TestSupport::runSql(setUp.storePath(), "PRAGMA journal_mode=DELETE");
        validStore = TestSupport::readFile(setUp.storePath());
        // Keeps the cases distinct: half of more than 8192 bytes is over 4096, well beyond the 100
        // bytes of the header-only case.
        ASSERT_GT(validStore.size(), 8192);
    }
    QByteArray random(16384, Qt::Uninitialized);
    // Scrambled but the same on every run, so a failure can be repeated. For i = 1 the product
    // shifted by 13 is 324027, and its low byte, 187, is stored.
    for (qsizetype i = 0; i < random.size(); ++i)
        random[i] = char((i * 2654435761u) >> 13);
    const struct {
        const char* name;
        QByteArray bytes; // empty: the store's name is a folder
        StoreProblem::Kind kind;
    } cases[] = {
        {"random bytes", random, StoreProblem::Kind::damaged},
        {"text", QByteArray(8192, 'g'), StoreProblem::Kind::damaged},
        {"truncated", validStore.left(validStore.size() / 2), StoreProblem::Kind::damaged},
        {"header only", validStore.left(100), StoreProblem::Kind::damaged},
        {"a folder", {}, StoreProblem::Kind::notWritable},
    };
    for (const auto& k : cases) {
        // The cloud folder chosen below exists, so wanting the cloud or not must give the same
        // verdict about the file.
        for (const bool cloudWanted : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (cloudWanted ? " (cloud wanted)" : ""));
            StoreFolders setUp;
            setUp.want(cloudWanted);
            setUp.chooseCloudFolder(setUp.cloud.path());
            if (k.bytes.isEmpty())
                ASSERT_TRUE(QDir().mkpath(setUp.storePath()));
            else
                TestSupport::writeFile(setUp.storePath(), k.bytes);
            OvraneDataController controller(setUp.environment());
            EXPECT_TRUE(controller.isInMemory());
            EXPECT_EQ(controller.storeProblem().kind, k.kind);
            EXPECT_TRUE(controller.storeProblem().concernsTheStoreFile());
            EXPECT_NE(controller.storeProblem().title(), QStringLiteral("Synchronisation cloud indisponible"));
            if (!k.bytes.isEmpty()) {
                // Finding out what is wrong must not write: the bytes stay identical and no log
                // file appears beside them.
                EXPECT_EQ(TestSupport::readFile(setUp.storePath()), k.bytes);
                EXPECT_FALSE(QFileInfo::exists(setUp.storePath() + QStringLiteral("-wal")));
            }
        }
    }
    // Only a cloud that does not serve, with a sound store, is cloud trouble.
    StoreFolders cloudOnly;
    cloudOnly.want(true);
    cloudOnly.chooseCloudFolder(cloudOnly.data.filePath(QStringLiteral("missing")));
    OvraneDataController degraded(cloudOnly.environment());
    EXPECT_FALSE(degraded.isInMemory());
    EXPECT_EQ(degraded.storeProblem().kind, StoreProblem::Kind::cloudUnavailable);
    EXPECT_EQ(degraded.storeProblem().title(), QStringLiteral("Synchronisation cloud indisponible"));

    // SQLite's codes of the conditions a test cannot make for real.
    const struct {
        // SQLite's extended codes keep the primary code in the low byte: 778 is 3 × 256 + 10, the
        // write variant of I/O error 10. The mapping therefore has to handle such codes as well as
        // plain ones like 8 or 26.
        int code;
        PersistenceError::Kind kind;
        // The newer-version row has code 0, so there the verdict comes from the error's kind and
        // not from SQLite's code.
        StoreProblem::Kind expected;
    } codes[] = {{13, PersistenceError::Kind::saveFailed, StoreProblem::Kind::diskFull},       // SQLITE_FULL
                 {8, PersistenceError::Kind::openFailed, StoreProblem::Kind::notWritable},     // SQLITE_READONLY
                 {778, PersistenceError::Kind::openFailed, StoreProblem::Kind::notWritable},   // SQLITE_IOERR_WRITE
                 {26, PersistenceError::Kind::openFailed, StoreProblem::Kind::damaged},        // SQLITE_NOTADB
                 {0, PersistenceError::Kind::unsupportedVersion, StoreProblem::Kind::newerVersion}};
    for (const auto& c : codes)
        EXPECT_EQ(StoreProblem::fromError({c.kind, c.code, {}}).kind, c.expected) << c.code;
    EXPECT_EQ(StoreProblem{StoreProblem::Kind::diskFull}.title(), QStringLiteral("Le disque est plein"));
}
