/*
 * Chooses where the catalogue lives for this session and keeps the reason when it is not the
 * wanted place. The constructor tries the store with the cloud folder if that is preferred, then
 * the same file alone, and at last a store in memory. Each attempt on a file goes through
 * makeModelContainer, which turns errors and exceptions into a ContainerAttempt, so a failure
 * leads to the next step and not out of the constructor. Separate methods move an unreadable store
 * aside together with its companion files.
 */
#include "Store/OvraneDataController.h"

#include "Cloud/CloudFolder.h"
#include "Defaults/UserDefaults.h"
#include "Logging/DiagnosticScrub.h"
#include "Logging/Log.h"
#include "Paths/StandardPaths.h"
#include "Resources/CoreResources.h"
#include "Store/OvraneMigrationPlan.h"
#include "Store/OvranePreviewData.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cxxabi.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace {

constexpr const char* logCategory = "persistence";

// The two overloads bring different error types into one shape, so that storeErrorDescription can
// format either.
OvraneDataController::ErrorInfo errorInfo(const PersistenceError& error)
{
    return {QString::fromLatin1(PersistenceError::domain), error.code(), error.summary(), error.failureReason()};
}

OvraneDataController::ErrorInfo errorInfo(const CloudFolderError& error)
{
    return {QString::fromLatin1(CloudFolderError::domain), error.codeValue(), error.description(), error.failureReason()};
}

// Gives a readable type name, or the name as received when it cannot be demangled.
QString demangled(const char* name)
{
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    const QString text = QString::fromLatin1(status == 0 && readable ? readable : name);
    // The demangler allocates its result with malloc, so it is released with free, after the text
    // has been copied. Freeing a null pointer does nothing.
    std::free(readable);
    return text;
}

} // namespace

// The first call runs the whole opening of the store, so it can take time. Later calls return the
// same instance, and the choice of store is not made again.
OvraneDataController& OvraneDataController::shared()
{
    // A function-local static: made once, safely against concurrent first use.
    static OvraneDataController instance(Environment{StandardPaths::dataDirectory(), &UserDefaults::standard(), std::nullopt});
    return instance;
}

// Every path that returns leaves m_container set, with the flags telling how far the result is
// from what was wanted. An unwritable folder goes straight to memory; otherwise cloud, local and
// memory are tried in that order.
OvraneDataController::OvraneDataController(const Environment& environment)
{
    const bool wanted = cloudSyncPreference(*environment.defaults);
    const Schema& schema = OvraneMigrationPlan::currentSchema();
    // No path is given for an empty data directory. The attempts below then produce no container,
    // and the session ends up in memory.
    const std::optional<QString> storePath = defaultStoreURL(environment.dataDirectory);

    if (environment.unwritableFolder) {
        // The store file is not opened at all: this process may not be the only one on it.
        m_problem = *environment.unwritableFolder;
        OVRANE_LOG_ERROR(logCategory) << "The data folder takes no writes, the catalogue is in memory for this session.";
        m_container = makeInMemoryContainer(schema);
        m_isDegraded = true;
        m_isInMemory = true;
        return;
    }

    if (wanted) {
        ContainerAttempt attempt = makeModelContainer(
            schema, storePath, CloudDatabase{CloudFolder::configuredPath(*environment.defaults)});
        if (attempt.container) {
            m_container = std::move(attempt.container);
            m_cloudFolder = attempt.cloudFolder;
            return;
        }
        // These two fields describe the cloud attempt and are kept even if the local store opens.
        // The local attempt reports through m_problem and the log.
        m_errorType = attempt.errorType;
        m_diagnostic = attempt.diagnostic;
        // The diagnostic names the chosen folder: the log keeps only a placeholder.
        const QString folder = CloudFolder::configuredPath(*environment.defaults);
        OVRANE_LOG_ERROR(logCategory).noquote()
            << QStringLiteral("Cloud-mirrored store failed (%1), falling back to local-only storage.")
                   .arg(DiagnosticScrub::scrub(m_diagnostic.value_or(CoreResources::text("Erreur cloud inconnue.")),
                                               {{folder, QStringLiteral("[dossier cloud]")}}));
    }

    // Opens the same store path without the cloud folder, so an unreachable folder does not keep
    // the user from the catalogue on this computer.
    ContainerAttempt local = makeModelContainer(schema, storePath, std::nullopt);
    if (local.container) {
        m_container = std::move(local.container);
        // A local store is a fallback only if the cloud was wanted. With the preference off it is
        // the normal result, and no problem is recorded.
        m_isDegraded = wanted;
        if (wanted)
            m_problem = {StoreProblem::Kind::cloudUnavailable};
        return;
    }
    m_problem = local.problem;
    OVRANE_LOG_ERROR(logCategory).noquote()
        << QStringLiteral("Local persistent store failed (%1), falling back to in-memory storage. Data will not be saved.")
               .arg(local.diagnostic.value_or(QStringLiteral("Erreur de stockage local inconnue.")));

    // Nothing put in this container outlives the process, which is why both flags are set.
    m_container = makeInMemoryContainer(schema);
    m_isDegraded = true;
    m_isInMemory = true;
}

std::unique_ptr<ModelContainer> OvraneDataController::makeInMemoryContainer()
{
    return makeInMemoryContainer(OvraneMigrationPlan::currentSchema());
}

std::unique_ptr<ModelContainer> OvraneDataController::makeInMemoryContainer(const Schema& schema)
{
    auto container = ModelContainer::open(schema, StoreConfiguration::memory(), OvraneMigrationPlan::plan().step());
    // The last resort has no further fallback: qFatal ends the program, so callers need no failure
    // path.
    if (!container)
        qFatal("Could not initialize even an in-memory ModelContainer: %s", qPrintable(container.error().description()));
    return std::move(*container);
}

std::unique_ptr<ModelContainer> OvraneDataController::previewContainer() { return OvranePreviewData::makeContainer(); }

bool OvraneDataController::cloudSyncPreference(UserDefaults& defaults)
{
    const QString key = QString::fromLatin1(cloudSyncEnabledKey);
    // Tests whether an answer is stored and not what it is, so a stored false is respected and not
    // decided anew.
    if (const std::optional<bool> stored = defaults.boolValue(key))
        return *stored;
    // Decided once. No store of this program predates the preference, so a store found without
    // it (the settings file lost or reset) says nothing of a wish to mirror: only a cloud folder
    // still configured does. Otherwise the start is local, with no false "unavailable" banner.
    const bool value = !CloudFolder::configuredPath(defaults).isEmpty();
    // Saved at once, so that a cloud folder configured later does not by itself change the answer.
    defaults.setValue(key, value);
    return value;
}

std::optional<QString> OvraneDataController::defaultStoreURL(const QString& dataDirectory)
{
    // Without this test an empty directory would give a path directly under the file system root.
    if (dataDirectory.isEmpty())
        return std::nullopt;
    return dataDirectory + QLatin1Char('/') + QLatin1String(storeFileName);
}

// Looks only for the file and does not open it, so true says nothing about whether the store can
// be read.
bool OvraneDataController::defaultStoreExists(const QString& dataDirectory)
{
    const std::optional<QString> path = defaultStoreURL(dataDirectory);
    return path && QFileInfo::exists(*path);
}

// Gives either a container or an attempt with errorType and diagnostic filled in, so callers test
// the container first. The steps run inside a block that shares the attempt by reference.
OvraneDataController::ContainerAttempt OvraneDataController::makeModelContainer(
    const Schema& schema, const std::optional<QString>& storePath, const std::optional<CloudDatabase>& cloudDatabase)
{
    ContainerAttempt attempt;
    std::optional<PlatformException> caught;
    // A return inside the block ends only the block and still counts as completed. Only an
    // exception makes this false.
    const bool completed = catchPlatformException(
        [&] {
            if (cloudDatabase) {
                // A folder that cannot serve fails the attempt here, before the store opens;
                // the mirror that carries the changes is started over it by the application.
                auto folder = CloudFolder::check(cloudDatabase->folderPath);
                if (!folder) {
                    attempt.errorType = QStringLiteral("CloudFolderError");
                    attempt.diagnostic = storeErrorDescription(errorInfo(folder.error()));
                    return;
                }
                attempt.cloudFolder = *folder;
            }
            // Leaves no error of its own; the general texts further down are filled in instead.
            if (!storePath)
                return;
            // The folder has to exist before the store is opened, because the store file is
            // created inside it.
            const QString folder = QFileInfo(*storePath).absolutePath();
            if (!StandardPaths::ensureDirectory(folder)) {
                const FileError error{FileError::Kind::notWritable, folder, 0};
                attempt.problem = {StoreProblem::Kind::notWritable};
                attempt.errorType = QStringLiteral("FileError");
                // The kind's number is raised by one, so a kind numbered 0 appears as code 1.
                attempt.diagnostic = storeErrorDescription({QStringLiteral("ovrane.files"), int(error.kind) + 1, error.description(), {}});
                return;
            }
            auto opened = ModelContainer::open(schema, StoreConfiguration::file(*storePath), OvraneMigrationPlan::plan().step());
            if (!opened) {
                attempt.problem = StoreProblem::fromError(opened.error());
                attempt.errorType = QStringLiteral("PersistenceError");
                attempt.diagnostic = storeErrorDescription(errorInfo(opened.error()));
                return;
            }
            attempt.container = std::move(*opened);
        },
        &caught);
    if (completed) {
        if (attempt.container)
            return attempt;
        // Only blanks are filled, so the precise texts set by a failed step are kept.
        if (!attempt.errorType)
            attempt.errorType = CoreResources::text("Échec de l'initialisation du stockage des données");
        if (!attempt.diagnostic)
            attempt.diagnostic = CoreResources::text("La base n'a renvoyé aucun magasin de données.");
        // The folder check may have passed before the store failed. An attempt without a container
        // must not name a folder in use.
        attempt.cloudFolder.clear();
        if (storePath && attempt.problem.kind == StoreProblem::Kind::none)
            attempt.problem = {StoreProblem::Kind::notWritable};
        return attempt;
    }
    // An exception not derived from std::exception leaves caught empty, and the message becomes
    // "an exception: no reason given".
    const QString name = caught ? caught->name : QStringLiteral("an exception");
    const QString reason = caught && !caught->reason.isEmpty() ? caught->reason : QStringLiteral("no reason given");
    const QString message = name + QStringLiteral(": ") + reason;
    OVRANE_LOG_ERROR(logCategory).noquote() << QStringLiteral("ModelContainer init raised %1").arg(message);
    // Starts from a fresh attempt, because the exception may have left the first one half filled.
    ContainerAttempt failed;
    failed.errorType = QStringLiteral("std::exception (") + name + QLatin1Char(')');
    failed.diagnostic = message;
    failed.problem = {StoreProblem::Kind::damaged};
    return failed;
}

// A file error numbered 1 reads "ovrane.files (1): description", followed by the reason if there
// is one. All three values are passed to one arg call, so a "%2" inside an error text is not taken
// for a placeholder.
QString OvraneDataController::storeErrorDescription(const ErrorInfo& error)
{
    QString text = QStringLiteral("%1 (%2): %3").arg(error.domain, QString::number(error.code), error.description);
    if (!error.failureReason.isEmpty())
        text += QStringLiteral(" \u00B7 ") + error.failureReason;
    return text;
}

// Runs the block and turns whatever it throws into false. Work the block did before throwing is
// not undone. The caller may pass null when the details do not matter.
bool OvraneDataController::catchPlatformException(const std::function<void()>& block, std::optional<PlatformException>* caught)
{
    try {
        block();
        return true;
    } catch (const std::exception& exception) {
        // Because typeid is applied to a reference to a polymorphic type, it names the exception
        // actually thrown, such as std::runtime_error, and not the base class.
        if (caught)
            *caught = PlatformException{demangled(typeid(exception).name()), QString::fromUtf8(exception.what())};
    } catch (...) {
        // Clears an earlier value, so that the caller does not mistake it for this exception.
        if (caught)
            caught->reset();
    }
    return false;
}

Result<QString, FileError> OvraneDataController::quarantineUnreadableStore()
{
    const std::optional<QString> path = defaultStoreURL(StandardPaths::dataDirectory());
    if (!path)
        return fail(FileError{FileError::Kind::notFound, {}, ENOENT});
    return quarantineStore(*path, QDateTime::currentDateTime());
}

Result<QString, FileError> OvraneDataController::quarantineStore(const QString& storePath, const QDateTime& now)
{
    // The C locale keeps the digits plain whatever the user's language. The pattern puts the year
    // first, so the names sort by time.
    const QString stamp = QLocale::c().toString(now, QStringLiteral("yyyyMMdd-HHmmss"));
    const QString target = QFileInfo(storePath).absolutePath() + QStringLiteral("/default-") + stamp + QStringLiteral(".store-illisible");
    // The three files travel together: a store moved without its log would lose the changes
    // still in it, and a log left behind would be applied to the next, new store.
    QStringList moved;
    // Each suffix is added to the end of the new name as well, so SQLite can still match the log
    // to the moved store.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString source = storePath + suffix;
        // A missing companion file is normal and is skipped. The link test is needed because
        // exists() follows links and gives false for one whose target is gone.
        if (!QFileInfo::exists(source) && !QFileInfo(source).isSymLink())
            continue;
        QFile file(source);
        // QFile does not overwrite an existing file, so a second quarantine within the same second
        // fails and leaves the first one intact.
        if (!file.rename(target + suffix)) {
            const FileError error{FileError::Kind::notWritable, source, 0};
            OVRANE_LOG_WARNING(logCategory) << "quarantine failed:" << file.errorString();
            // Undone in reverse, so the store file comes back last. If the -shm file fails, -wal
            // returns first and then the store, which never stands at its old place without its
            // log.
            for (auto undo = moved.crbegin(); undo != moved.crend(); ++undo) {
                if (!QFile::rename(target + *undo, storePath + *undo))
                    OVRANE_LOG_ERROR(logCategory) << "quarantine could not restore" << Log::privateText(storePath + *undo);
            }
            // Names the file that could not be moved, even when the undoing failed as well.
            return fail(error);
        }
        moved.append(suffix);
    }
    return target;
}
