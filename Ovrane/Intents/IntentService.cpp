/*
 * Answers requests that arrive as lines: each is decoded, matched by name to a handler and
 * answered through a callback, with progress notes before the final reply. handle wraps that
 * callback so that one final answer gets through and frees the request's place in the pending
 * count. Handlers work on the shared ModelContext from the service's thread, leave slow file work
 * to workers and come back through continuations tied to the service. The favourite, print,
 * library and relink handlers end in saveAndAnnounce, which saves or rolls back before they reply.
 * Long walks over objects are cut into short turns.
 */
#include "Intents/IntentService.h"

#include "Shared/AppError.h"
#include "Shared/NotificationHub.h"
#include "Catalog/CatalogFetches.h"
#include "Cloud/CloudStorageService.h"
#include "FileAccess/DeviceFileStore.h"
#include "Concurrency/BackgroundTask.h"
#include "Concurrency/WorkPools.h"
#include "ImportExport/ImportManager.h"
#include "Catalog/ProtectiveCopier.h"
#include "Intents/ConversionTargets.h"
#include "Intents/IntentNames.h"
#include "Intents/IntentQuestions.h"
#include "Intents/Object3DEntityQuery.h"
#include "Intents/ObjectNameTable.h"
#include "Paths/StandardPaths.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Persistence/RowAdoption.h"
#include "Services/AppSceneLoading.h"
#include "Services/ConversionDestination.h"
#include "Resources/AppResources.h"
#include "Search/SearchIndexManager.h"
#include "Search/SearchTerms.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/PrintRecord.h"
#include "Text/TextFolding.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace {

namespace Name = IntentNames;
namespace Key = IntentNames::Parameter;

using Status = IntentReply::Status;
using AppResources::text;

// The most one turn of the GUI thread gives to a long intent's steps.
constexpr qint64 turnMilliseconds = 8;
// How often a long intent says how far it went.
constexpr int progressIntervalMilliseconds = 1000;

IntentReply usage(const QString& message)
{
    return IntentReply::failure(Status::usage, message);
}

// The question of a parameter that was not given.
IntentReply asked(const char* intent, const char* key)
{
    return usage(text(IntentQuestions::of(intent, key)));
}

IntentReply failed(const QString& message)
{
    return IntentReply::failure(Status::failed, message);
}

QJsonArray jsonOf(const QList<Object3DEntity>& entities)
{
    QJsonArray array;
    for (const Object3DEntity& entity : entities)
        array.append(entity.toJson());
    return array;
}

// A parameter that must be a text that is not blank.
std::optional<QString> requiredText(const IntentRequest& request, const char* key)
{
    std::optional<QString> value = request.text(QLatin1String(key));
    if (!value || value->trimmed().isEmpty())
        return std::nullopt;
    // The text comes back untrimmed, so a path that begins or ends with a blank keeps it. convert
    // trims the format itself.
    return value;
}

QJsonArray formatsJson(const QList<ModelFileFormat>& formats)
{
    QJsonArray array;
    for (const ModelFileFormat format : formats)
        array.append(QJsonObject{{QStringLiteral("id"), format.rawValue()}, {QStringLiteral("displayName"), format.displayName()}});
    return array;
}

// "1 objet importé dans Ovrane.", "3 objets importés dans Ovrane. 2 fichiers illisibles ont été ignorés."
// How many objects came in, then a line per reason files were passed over, naming them.
QString importDialog(qsizetype count, const SkippedFiles& skipped)
{
    QStringList lines{(count == 1 ? text("%1 objet importé dans Ovrane.") : text("%1 objets importés dans Ovrane.")).arg(count)};
    lines += skipped.lines();
    return lines.join(QLatin1Char('\n'));
}

// Calls `step` on the context's thread until it answers false, a few milliseconds a turn,
// then `done`; stops when the context goes.
struct Turns {
    // Weak, because the context may be destroyed between two turns; runTurn then stops, and
    // neither `step` nor `done` is called again.
    QPointer<QObject> context;
    std::function<bool()> step;
    std::function<void()> done;
};

void runTurn(const std::shared_ptr<Turns>& turns)
{
    if (!turns->context)
        return;
    QElapsedTimer clock;
    clock.start();
    // The step runs before the clock is read, so each turn makes progress even when one step
    // exceeds the limit. Steps of 3 ms run three to a turn: 3 and 6 are under 8, 9 is not.
    do {
        if (!turns->step()) {
            const std::function<void()> done = std::move(turns->done);
            done();
            return;
        }
    } while (clock.elapsed() < turnMilliseconds);
    // Queued even though the thread is the same, so the event loop handles what is waiting before
    // the next turn. The lambda's copy of `turns` keeps the state alive in between.
    QMetaObject::invokeMethod(turns->context.data(), [turns] { runTurn(turns); }, Qt::QueuedConnection);
}

void inTurns(QObject* context, std::function<bool()> step, std::function<void()> done)
{
    // The first turn runs inside this call: with little work, `done` has already been called when
    // inTurns returns, so nothing `done` relies on may be set up after it.
    runTurn(std::make_shared<Turns>(Turns{context, std::move(step), std::move(done)}));
}

// What the missing files' check reads of every object, off the GUI thread, in name order.
Result<StoredRows, PersistenceError> readObjectsForFileChecks(ModelContainer& container)
{
    auto descriptor = FetchDescriptor<Object3D>::sorted({SortDescriptor<Object3D>{Object3D::Property::name, true}});
    descriptor.propertiesToFetch = CatalogFetches::listedObjectProperties();
    for (const Object3D::Property property : {Object3D::Property::bookmarkData, Object3D::Property::fileURL})
        descriptor.propertiesToFetch.append(property);
    return ModelContext::readRowsInParallel(container, QString::fromLatin1(Object3D::entityName), descriptor);
}

} // namespace

IntentService::IntentService(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
    if (m_environment.conversionsParent.isEmpty())
        m_environment.conversionsParent = StandardPaths::cacheDirectory();
    // The context is dereferenced here, so the environment must bring one. The table is a child of
    // the service and is deleted with it.
    m_names = new ObjectNameTable(*m_environment.context, this);
}

void IntentService::handleLine(const QByteArray& line, Reply reply)
{
    // A line that cannot be decoded is answered here and takes no place in the pending count. The
    // version error has its own text because the remedy differs: the command line must be updated,
    // not the request corrected.
    const IntentRequest::Decoded decoded = IntentRequest::decode(line);
    if (!decoded.request) {
        if (decoded.error == IntentRequest::DecodeError::unsupportedVersion)
            reply(usage(text("Cette version d'Ovrane ne comprend pas cette demande : mettez à jour la ligne de commande.")));
        else
            reply(usage(text("Demande illisible.")));
        return;
    }
    handle(*decoded.request, std::move(reply));
}

void IntentService::handle(const IntentRequest& request, Reply reply)
{
    // Refused before the count goes up, and through the bare `reply`: `once` would give back a
    // place this request never took.
    if (m_pending >= maximumPendingRequests) {
        reply(IntentReply::failure(Status::busy, text("Ovrane est occupé : réessayez dans un instant.")));
        return;
    }
    ++m_pending;
    // Exactly one reply per request, however the intent ends; progress notes only before it.
    QPointer<IntentService> self(this);
    // Shared by all copies of `once`, since copying a std::function copies its captures; a plain
    // bool would let each copy send its own final reply.
    auto answered = std::make_shared<bool>(false);
    const Reply once = [self, answered, reply = std::move(reply)](const IntentReply& answer) {
        if (*answered)
            return;
        // Marked and counted down before the reply goes out, so a callback that sends the next
        // request at once finds the place free. Progress notes pass by and leave the place taken.
        if (answer.isFinal()) {
            *answered = true;
            // The callback can outlive the service, as when importFolder replies that Ovrane is
            // closing. There is then no count left to lower, but the reply still goes out.
            if (self)
                --self->m_pending;
        }
        reply(answer);
    };
    using Handler = void (IntentService::*)(const IntentRequest&, const Reply&);
    static const QHash<QString, Handler> handlers{
        {QLatin1String(Name::search), &IntentService::search},
        {QLatin1String(Name::show), &IntentService::show},
        {QLatin1String(Name::open), &IntentService::open},
        {QLatin1String(Name::importFolder), &IntentService::importFolder},
        {QLatin1String(Name::convert), &IntentService::convert},
        {QLatin1String(Name::formats), &IntentService::formats},
        {QLatin1String(Name::favorite), &IntentService::toggleFavorite},
        {QLatin1String(Name::addPrint), &IntentService::addPrint},
        {QLatin1String(Name::createLibrary), &IntentService::createLibrary},
        {QLatin1String(Name::missingFiles), &IntentService::missingFiles},
        {QLatin1String(Name::relink), &IntentService::relink},
        {QLatin1String(Name::suggestions), &IntentService::suggestions},
        {QLatin1String(Name::showWindow), &IntentService::showWindow},
    };
    // A name the table lacks gives a null member pointer. The answer goes through `once`, so the
    // place taken above is given back.
    const Handler handler = handlers.value(request.intent);
    if (!handler) {
        once(usage(text("Commande inconnue : %1").arg(request.intent)));
        return;
    }
    // Intents that find objects by identifier or name wait for the name table, read on a
    // worker, rather than read and fold every name of a large catalogue on this thread.
    static const QSet<QString> findingObjects{
        QLatin1String(Name::search),   QLatin1String(Name::show),     QLatin1String(Name::open),   QLatin1String(Name::convert),
        QLatin1String(Name::favorite), QLatin1String(Name::addPrint), QLatin1String(Name::relink),
    };
    if (!findingObjects.contains(request.intent)) {
        (this->*handler)(request, once);
        return;
    }
    m_names->whenReady([self, handler, request, once] {
        if (self)
            (self.data()->*handler)(request, once);
    });
}

// Tries the typed text as an identifier first, bare or inside an object address, then as a name.
// The result holds either the object or the reply to send, never both.
IntentService::Target IntentService::resolveTarget(const IntentRequest& request)
{
    const std::optional<QString> named = request.text(QLatin1String(Key::target));
    if (!named || named->trimmed().isEmpty())
        return asked(request.intent.toUtf8().constData(), Key::target);
    ModelContext& context = *m_environment.context;
    const QString typed = named->trimmed();
    const std::optional<QString> addressed = IntentNames::objectIdentifier(QUrl(typed));
    const QString identifier = addressed.value_or(typed);
    if (const QList<Object3D*> found = Object3DEntityQuery::objectsFor(context, {identifier}, m_names); !found.isEmpty())
        return found.first();
    const IntentReply notFound = IntentReply::failure(Status::notFound, AppError::objectNotFound().description());
    // An address designates one precise object, so when that object is not found the text is not
    // tried as a name: a match there would be a different object.
    if (addressed)
        return notFound;
    auto matching = Object3DEntityQuery::objectsMatching(context, typed, m_names);
    if (!matching)
        return failed(matching.error().description());
    if (matching->isEmpty())
        return notFound;
    if (matching->size() == 1)
        return matching->first();
    // A name that several names contain still designates the one it spells out, when only one does.
    const QString folded = TextFolding::folded(typed);
    QList<Object3D*> exact;
    for (Object3D* object : std::as_const(*matching))
        if (TextFolding::folded(object->name()) == folded)
            exact.append(object);
    // With "Vase" and "Vase haut" in the catalogue, typing "Vase" matches both but spells out one,
    // which is returned.
    if (exact.size() == 1)
        return exact.first();
    IntentReply ambiguous = IntentReply::failure(Status::ambiguous, text("Plusieurs objets correspondent à « %1 » :").arg(typed));
    // Several exact matches are listed alone; without one, every match is. Two objects named
    // "Vase" beside "Vase haut" give two candidates for "Vase" and three for "Vas".
    ambiguous.candidates = jsonOf(Object3DEntityQuery::entitiesOf(exact.isEmpty() ? *matching : exact, *m_environment.deviceFiles));
    return ambiguous;
}

// A null result means the reply has already been sent: the caller returns without replying.
Object3D* IntentService::targetOrReply(const IntentRequest& request, const Reply& reply)
{
    Target target = resolveTarget(request);
    if (Object3D** object = std::get_if<Object3D*>(&target))
        return *object;
    reply(std::get<IntentReply>(target));
    return nullptr;
}

// No value means the edit is saved; otherwise the value is the reply to send and the edit has been
// undone. Save and rollback act on the shared context, not on one object, so the short handlers
// edit and call this without returning to the event loop in between.
std::optional<IntentReply> IntentService::saveAndAnnounce()
{
    ModelContext& context = *m_environment.context;
    if (auto saved = context.save(); !saved) {
        // Nothing of the edit stays behind to be saved later by someone else: the reply says
        // the truth, as the window's edits do when their save fails.
        context.rollback();
        NotificationHub::shared().postCatalogDidChange();
        return failed(saved.error().description() + QLatin1Char('\n') + text("Rien n'a été modifié."));
    }
    NotificationHub::shared().postCatalogDidChange();
    return std::nullopt;
}

// --- Intents ------------------------------------------------------------------------------

void IntentService::search(const IntentRequest& request, const Reply& reply)
{
    const std::optional<QString> query = requiredText(request, Key::query);
    if (!query) {
        reply(asked(Name::search, Key::query));
        return;
    }
    if (!SearchTerms::fit(*query)) {
        reply(usage(text("La recherche est trop longue : au plus %1 mots de %2 caractères chacun.")
                        .arg(SearchTerms::maximumCount)
                        .arg(SearchTerms::maximumLength)));
        return;
    }
    // The index gives identifiers only; the entities are built from the context on the service's
    // thread, because `then` is given `this`. The continuation does not run once the service is
    // gone.
    SearchIndexManager::search(*query).then(this, [this, reply](const QStringList& identifiers) {
        const QList<Object3DEntity> found =
            Object3DEntityQuery::entitiesFor(*m_environment.context, *m_environment.deviceFiles, identifiers, m_names);
        reply(IntentReply::done(jsonOf(found), found.isEmpty() ? text("Aucun résultat.") : QString()));
    });
}

void IntentService::show(const IntentRequest& request, const Reply& reply)
{
    Object3D* object = targetOrReply(request, reply);
    if (!object)
        return;
    reply(IntentReply::done(Object3DEntity::of(*object, *m_environment.deviceFiles).toJson()));
}

void IntentService::open(const IntentRequest& request, const Reply& reply)
{
    Object3D* object = targetOrReply(request, reply);
    if (!object)
        return;
    const Object3DEntity entity = Object3DEntity::of(*object, *m_environment.deviceFiles);
    if (m_environment.openObject)
        m_environment.openObject(entity.id);
    reply(IntentReply::done(entity.toJson()));
}

void IntentService::importFolder(const IntentRequest& request, const Reply& reply)
{
    const std::optional<QString> folder = requiredText(request, Key::folder);
    // A relative path is refused: it would be resolved against this process's working directory,
    // not the caller's.
    if (!folder || !QFileInfo(*folder).isAbsolute()) {
        reply(asked(Name::importFolder, Key::folder));
        return;
    }
    const QFileInfo info(*folder);
    if (!info.exists()) {
        reply(failed(text("Le dossier « %1 » n'existe pas.").arg(*folder)));
        return;
    }
    if (!info.isDir()) {
        reply(failed(text("« %1 » n'est pas un dossier : seul un dossier s'importe.").arg(*folder)));
        return;
    }
    reply(IntentReply::progressNote(text("Import de « %1 » commencé…").arg(*folder)));
    const CatalogAccess access{m_environment.context, m_environment.deviceFiles, m_environment.defaults};
    const ProtectiveCopier copier = ProtectiveCopier::of(m_environment.backupCoordinator ? m_environment.backupCoordinator() : nullptr);
    QPointer<IntentService> self(this);
    // The import sits in the first callback, so it starts only when the copier lets it go ahead.
    // The second callback replies with the failure, and nothing is imported.
    copier.protect(
        BackupReason::beforeImport, ProtectiveCopier::recentAge,
        [self, access, folder = *folder, reply] {
            if (!self) {
                reply(failed(text("Ovrane se ferme.")));
                return;
            }
            // How far the walk went, told at most once a second (from the walk's thread).
            auto found = std::make_shared<std::atomic<int>>(0);
            // The walk only writes the atomic count. The notes are sent from this timer, on the
            // service's thread, so the walk's thread does not call `reply`.
            auto* ticker = new QTimer(self);
            ticker->setInterval(progressIntervalMilliseconds);
            auto told = std::make_shared<int>(0);
            QObject::connect(ticker, &QTimer::timeout, self, [found, told, reply] {
                const int count = found->load();
                if (count == *told)
                    return;
                *told = count;
                reply(IntentReply::progressNote(text("%1 fichiers trouvés…").arg(count)));
            });
            ticker->start();
            ImportManager::importFolder(folder, access, CancellationToken::none(), [found](int count) { found->store(count); })
                .then(self, [reply, ticker](const Result<FolderImportResult, ImportExportError>& imported) {
                    // Goes first, on failure as on success. A tick that still comes before the
                    // deletion sends nothing, because handle drops whatever follows the final
                    // reply.
                    ticker->deleteLater();
                    if (!imported) {
                        reply(failed(imported.error().description()));
                        return;
                    }
                    SearchIndexManager::indexObjects(imported->objects);
                    NotificationHub::shared().postDidImport();
                    const qsizetype count = imported->objects.size();
                    reply(IntentReply::done(qint64(count), importDialog(count, imported->skipped)));
                });
        },
        [reply](const ProtectionFailure& failure) { reply(failed(failure.description())); });
}

void IntentService::formats(const IntentRequest& request, const Reply& reply)
{
    // Only an absent target asks for the general list. One that is given but blank goes on to
    // targetOrReply, which asks for it.
    if (!request.text(QLatin1String(Key::target))) {
        reply(IntentReply::done(formatsJson(ConversionTargets::allOptions())));
        return;
    }
    Object3D* object = targetOrReply(request, reply);
    if (!object)
        return;
    reply(IntentReply::done(formatsJson(ConversionTargets::options(object->fileFormat()))));
}

void IntentService::convert(const IntentRequest& request, const Reply& reply)
{
    Object3D* object = targetOrReply(request, reply);
    if (!object)
        return;
    // Any format of a model file is heard: the object says which it can become.
    const std::optional<QString> formatText = requiredText(request, Key::format);
    // " STL " is looked up as "stl". An unknown name and the catch-all `other` both lead to the
    // question below, so past it the format is a specific one.
    const std::optional<ModelFileFormat> format = formatText ? ModelFileFormat::fromRawValue(formatText->trimmed().toLower()) : std::nullopt;
    if (!format || *format == ModelFileFormat::other) {
        reply(asked(Name::convert, Key::format));
        return;
    }
    if (const std::optional<AppError> refused = ConversionTargets::validate(*format, object->fileFormat())) {
        reply(failed(refused->description()));
        return;
    }
    const std::optional<QString> output = requiredText(request, Key::output);
    if (!output || !QFileInfo(*output).isAbsolute()) {
        reply(asked(Name::convert, Key::output));
        return;
    }
    const QString fileName = ConversionTargets::fileName(object->name(), format->rawValue());
    // A file named on the command line carries the format's extension, as in the window.
    QString destination = QDir(*output).filePath(fileName);
    // An existing folder receives the object's name: /tmp/out gives /tmp/out/ followed by the
    // result of fileName. Anything else is taken as the path of the file itself.
    if (!QFileInfo(*output).isDir()) {
        auto named = ConversionDestination::resolve(*output, *format);
        if (!named) {
            reply(failed(named.error().description()));
            return;
        }
        destination = *named;
    }
    // An early refusal, before the long work. The worker checks again, because a file can appear
    // during the conversion and the companions' names are not known until it ends.
    if (QFileInfo::exists(destination)) {
        reply(failed(AppError::destinationExists(destination).description()));
        return;
    }
    const std::optional<QString> folder = ConversionTargets::privateFolder(m_environment.conversionsParent);
    if (!folder) {
        reply(failed(text("Le dossier des conversions n'a pas pu être créé.")));
        return;
    }
    ConversionTargets::prune(*folder, QDateTime::currentDateTime());
    // One fresh folder of the user's own per conversion, removed with whatever it still holds.
    auto scratch = std::make_shared<QTemporaryDir>(QDir(*folder).filePath(QStringLiteral("XXXXXX")));
    if (!scratch->isValid()) {
        reply(failed(text("Le dossier des conversions n'a pas pu être créé.")));
        return;
    }
    // Resolved here because the object belongs to the context used on this thread. The worker
    // receives the access and the paths as copies and never touches the object.
    auto source = ImportManager::resolveFileAccess(*object, *m_environment.deviceFiles);
    if (!source) {
        reply(failed(source.error().description()));
        return;
    }
    // Written under its final name, so that the companions it names (an OBJ's material
    // library) carry the names it gives them.
    const QString written = scratch->filePath(QFileInfo(destination).fileName());
    const ModelFileFormat targetFormat = *format;
    BackgroundTask::run([source = *source, targetFormat, written, destination]() -> std::optional<QString> {
        auto converted = AppSceneLoading::convertModelFile(source, targetFormat, written);
        if (!converted)
            return converted.error().description();
        // The companions go with the model, first, so the model never names a missing file;
        // nothing already there is replaced, and a failed move takes back what it moved.
        const QDir from = QFileInfo(written).absoluteDir();
        const QDir into = QFileInfo(destination).absoluteDir();
        QStringList names = from.entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QFileInfo(written).fileName());
        names.append(QFileInfo(written).fileName());
        // A first pass over all the names before anything moves, so a conflict on the third file
        // does not require taking back the first two.
        for (const QString& name : names)
            if (QFileInfo::exists(into.filePath(name)))
                return AppError::destinationExists(into.filePath(name)).description();
        QStringList moved;
        for (const QString& name : names) {
            const QString to = into.filePath(name);
            // Both calls refuse to replace an existing file, so one that appears after the pass
            // above ends in this branch. After a copy the original stays in the scratch folder and
            // goes with it.
            if (!QFile::rename(from.filePath(name), to) && !QFile::copy(from.filePath(name), to)) {
                // `moved` holds only what this conversion put there, so files that were already in
                // the folder are left alone.
                for (const QString& path : moved)
                    QFile::remove(path);
                return text("Le fichier converti n'a pas pu être écrit dans « %1 ».").arg(to);
            }
            moved.append(to);
        }
        return std::nullopt;
    }).then(this, [reply, scratch, destination, targetFormat](const std::shared_ptr<std::optional<QString>>& error) {
        scratch->remove();
        if (*error) {
            reply(failed(**error));
            return;
        }
        reply(IntentReply::done(QJsonObject{{QStringLiteral("path"), destination}, {QStringLiteral("format"), targetFormat.rawValue()}}));
    });
}

void IntentService::toggleFavorite(const IntentRequest& request, const Reply& reply)
{
    Object3D* object = targetOrReply(request, reply);
    if (!object)
        return;
    // A toggle: the same request sent twice restores the first state, which is why the reply
    // carries the state reached.
    object->setIsFavorite(!object->isFavorite());
    if (auto refused = saveAndAnnounce()) {
        reply(*refused);
        return;
    }
    const bool favorite = object->isFavorite();
    reply(IntentReply::done(favorite, text(favorite ? "Ajouté aux favoris." : "Retiré des favoris.")));
}

void IntentService::addPrint(const IntentRequest& request, const Reply& reply)
{
    Object3D* object = targetOrReply(request, reply);
    if (!object)
        return;
    // The names are kept as given: an empty one is allowed, but it must be given.
    const std::optional<QString> printer = request.text(QLatin1String(Key::printerName));
    if (!printer) {
        reply(asked(Name::addPrint, Key::printerName));
        return;
    }
    const std::optional<QString> filament = request.text(QLatin1String(Key::filamentName));
    if (!filament) {
        reply(asked(Name::addPrint, Key::filamentName));
        return;
    }
    // An absent rating takes the default. The requested value is kept beside the clamped one so
    // that the reply can give both: 9 is recorded as 5, and the dialog says so.
    const qint64 requested = request.integer(QLatin1String(Key::qualityRating)).value_or(PrintRecord::defaultQuality);
    const qint64 quality = PrintRecord::clampedQuality(requested);
    auto* record = new PrintRecord(*printer, quality, *filament, QDateTime::currentDateTime(), 0, 0);
    object->setPrintRecords(object->printRecords() + QList<PrintRecord*>{record});
    if (auto refused = saveAndAnnounce()) {
        reply(*refused);
        return;
    }
    QString dialog = text("Impression ajoutée à %1.").arg(object->name());
    // A quality outside the scale is brought within it, and the person is told.
    if (quality != requested)
        dialog += QLatin1Char(' ') + text("La qualité %1 a été ramenée à %2 (de 1 à 5).").arg(requested).arg(quality);
    reply(IntentReply::done(QJsonObject{{QStringLiteral("object"), Object3DEntity::of(*object, *m_environment.deviceFiles).toJson()},
                                        {QStringLiteral("printerName"), *printer},
                                        {QStringLiteral("filamentName"), *filament},
                                        {QStringLiteral("qualityRating"), quality}},
                            dialog));
}

void IntentService::createLibrary(const IntentRequest& request, const Reply& reply)
{
    const std::optional<QString> given = request.text(QLatin1String(Key::name));
    // An absent name is a question to the caller; a name made of blanks is a refused value,
    // answered as a failure.
    if (!given) {
        reply(asked(Name::createLibrary, Key::name));
        return;
    }
    const QString name = given->trimmed();
    if (name.isEmpty()) {
        reply(failed(AppError::invalidLibraryName().description()));
        return;
    }
    // As in the window and the settings, two libraries may share a name.
    ModelContext& context = *m_environment.context;
    context.insert(Library::madeByUser(name));
    if (auto refused = saveAndAnnounce()) {
        reply(*refused);
        return;
    }
    reply(IntentReply::done(QJsonObject{{QStringLiteral("name"), name}}, text("Bibliothèque « %1 » créée.").arg(name)));
}

void IntentService::missingFiles(const IntentRequest&, const Reply& reply)
{
    reply(IntentReply::progressNote(text("Vérification des fichiers du catalogue…")));
    // The objects are read off the GUI thread and taken in by the shared context a few
    // milliseconds a turn, so that a large catalogue never holds the windows.
    ModelContext& context = *m_environment.context;
    // Started before the worker reads, so the watch covers the time the rows are being read. Its
    // number then goes to RowAdoption, or to stopWatchingChanges when the read fails.
    const quint64 watch = context.watchChanges();
    ModelContainer* container = &context.container();
    QPointer<IntentService> self(this);
    BackgroundTask::run([container] { return readObjectsForFileChecks(*container); })
        .then(this, [this, reply, watch](const std::shared_ptr<Result<StoredRows, PersistenceError>>& rows) {
            ModelContext& context = *m_environment.context;
            if (!*rows) {
                context.stopWatchingChanges(watch);
                reply(failed(rows->error().description()));
                return;
            }
            auto adoption = std::make_shared<RowAdoption>(std::move(**rows), watch);
            // finishAdoption runs only once adoptSomeRows has answered false, and checkFiles
            // starts from the objects it yields. The adoption is shared because both callbacks can
            // outlive this lambda.
            inTurns(
                this, [&context, adoption] { return context.adoptSomeRows(*adoption, 256); },
                [this, &context, adoption, reply] {
                    auto objects = CatalogFetches::asObjects(context.finishAdoption(*adoption));
                    if (!objects) {
                        reply(failed(objects.error().description()));
                        return;
                    }
                    checkFiles(*objects, reply);
                });
        });
}

// Works in three stages: the file accesses are collected from the objects on this thread, probed
// on workers, then settled on this thread again. Only the middle stage can do without the objects.
// `check` carries the state between stages and lives as long as a lambda holds it.
void IntentService::checkFiles(const QList<Object3D*>& objects, const Reply& reply)
{
    struct Check {
        // Weak pointers, because the stages return to the event loop and an object may be deleted
        // meanwhile.
        QList<QPointer<Object3D>> objects;
        // This list and the two below grow together, one entry per object probed, so one index
        // serves them and `probes`. They can be shorter than `objects`, since deleted objects are
        // skipped.
        QStringList identifiers;                       // of the objects probed
        QList<QByteArray> bookmarks;                   // the bookmark each was probed with (empty: none)
        QList<Object3DFileAccess> accesses;            // how each is reached
        QHash<QString, qsizetype> probed;              // identifier -> index in the lists above
        std::vector<AvailabilityProbe> probes;          // each written by its own probe
        qsizetype next = 0;
        bool flagsChanged = false;
        QJsonArray missing;
        std::atomic<qsizetype> done{0};
    };
    auto check = std::make_shared<Check>();
    check->objects.reserve(objects.size());
    for (Object3D* object : objects)
        check->objects.append(object);
    reply(IntentReply::progressNote(text("%1 fichiers à vérifier…").arg(objects.size())));
    DeviceFileStore& deviceFiles = *m_environment.deviceFiles;

    // 1. The bookmarks, a turn at a time.
    inTurns(
        this,
        [check, &deviceFiles] {
            if (check->next >= check->objects.size())
                return false;
            if (Object3D* object = check->objects.at(check->next); object && !object->isDeleted()) {
                // Every object, bookmark or not: the one rule of reachable (its recorded location
                // counts as the preview's does).
                Object3DFileAccess access = deviceFiles.fileAccess(*object);
                // The index is read before the appends: with two entries already there, size() is
                // 2 and the new entry lands at 2.
                check->probed.insert(object->searchIdentifier(), check->identifiers.size());
                check->identifiers.append(object->searchIdentifier());
                check->bookmarks.append(access.bookmarkData.value_or(QByteArray()));
                check->accesses.append(std::move(access));
            }
            // Advanced for a deleted object too; otherwise the same position would come up
            // forever.
            ++check->next;
            return true;
        },
        [this, check, reply, &deviceFiles] {
            // 2. The probes, in their own home: a slow or offline volume takes none of the
            // general pool's threads.
            auto* ticker = new QTimer(this);
            ticker->setInterval(progressIntervalMilliseconds);
            connect(ticker, &QTimer::timeout, this, [check, reply] {
                reply(IntentReply::progressNote(text("%1 fichiers vérifiés sur %2…").arg(check->done.load()).arg(check->bookmarks.size())));
            });
            ticker->start();
            // Each probe counts itself done; the last one hands the results back to the GUI
            // thread. Nothing waits on a thread for them.
            auto settle = std::make_shared<std::function<void()>>();
            const qsizetype count = check->bookmarks.size();
            // Sized before any probe starts, so the workers write to separate elements and the
            // vector never reallocates under them.
            check->probes.resize(size_t(count));
            QPointer<IntentService> self(this);
            auto remaining = std::make_shared<std::atomic<qsizetype>>(count);
            QThreadPool& probesHome = WorkPools::fileProbes();
            // Only defined here. The probes start at the very end, after `*settle` has been filled
            // in, because a quick last probe could otherwise find an empty function.
            const auto probeAll = [check, remaining, settle, self, count, &probesHome] {
                for (qsizetype i = 0; i < count; ++i)
                    probesHome.start([check, remaining, settle, self, i] {
                        check->probes[size_t(i)] = ImportManager::probeAvailability(check->accesses.at(i));
                        ++check->done;
                        // The decrement is atomic and yields the new value, so exactly one probe
                        // sees 0: three probes see 2, 1 and 0 in some order. Each stores its
                        // result before its decrement, so all results are there when the last one
                        // posts to the service's thread.
                        if (--*remaining == 0)
                            if (IntentService* service = self.data())
                                QMetaObject::invokeMethod(service, [settle] { (*settle)(); }, Qt::QueuedConnection);
                    });
            };
            *settle = [this, check, reply, ticker, &deviceFiles] {
                ticker->deleteLater();
                // The first stage left this at the end of the list; the same counter now walks
                // `objects` again.
                check->next = 0;
                // 3. What each probe decides, in name order, a turn at a time.
                CloudStorageService* cloudStorage = m_environment.cloudStorage;
                inTurns(
                    this,
                    [check, &deviceFiles, cloudStorage] {
                        if (check->next >= check->objects.size())
                            return false;
                        Object3D* object = check->objects.at(check->next++);
                        if (!object || object->isDeleted())
                            return true;
                        bool available = false;
                        // Looked up by identifier, not by position: with the first of three
                        // objects deleted before probing, the object at 1 has its probe at 0.
                        // Without an entry only the cloud folder is tried, and with no
                        // cloudStorage the object counts as missing.
                        const auto index = check->probed.constFind(object->searchIdentifier());
                        if (index != check->probed.cend())
                            available = ImportManager::settleAvailability(*object, check->probes.at(size_t(*index)), check->bookmarks.at(*index),
                                                                          deviceFiles, cloudStorage);
                        else
                            available = cloudStorage && cloudStorage->relinkFromCloudFolder(*object);
                        // setMissing stands left of the || so that it runs for each object; the
                        // other way round, the first change would short-circuit the calls that
                        // follow.
                        check->flagsChanged = deviceFiles.setMissing(!available, *object) || check->flagsChanged;
                        if (!available)
                            check->missing.append(Object3DEntity::of(*object, deviceFiles).toJson());
                        return true;
                    },
                    [this, check, reply] {
                        // With changes to save, saveAndAnnounce also posts the announcement. When
                        // only flags changed and the context has nothing to save, it is posted
                        // alone; with neither, none goes out.
                        if (m_environment.context->hasChanges()) {
                            if (auto refused = saveAndAnnounce()) {
                                reply(*refused);
                                return;
                            }
                        } else if (check->flagsChanged) {
                            NotificationHub::shared().postCatalogDidChange();
                        }
                        reply(IntentReply::done(check->missing, check->missing.isEmpty() ? text("Aucun fichier manquant.") : QString()));
                    });
            };
            // With nothing to probe, no decrement would ever bring `remaining` to 0, so the last
            // stage is called directly. It also stops the timer and sends the reply.
            if (count == 0)
                (*settle)();
            else
                probeAll();
        });
}

void IntentService::relink(const IntentRequest& request, const Reply& reply)
{
    Object3D* object = targetOrReply(request, reply);
    if (!object)
        return;
    const std::optional<QString> file = requiredText(request, Key::file);
    if (!file || !QFileInfo(*file).isAbsolute()) {
        reply(asked(Name::relink, Key::file));
        return;
    }
    if (auto relinked = ImportManager::relink(*object, *file, *m_environment.deviceFiles); !relinked) {
        reply(failed(relinked.error().description()));
        return;
    }
    // Stands before the indexing: after a rollback, the index would otherwise hold a name the
    // catalogue does not.
    if (auto refused = saveAndAnnounce()) {
        reply(*refused);
        return;
    }
    // The object takes the new file's name: its entry follows, with or without a window open.
    SearchIndexManager::indexObject(*object);
    reply(IntentReply::done(Object3DEntity::of(*object, *m_environment.deviceFiles).toJson()));
}

void IntentService::suggestions(const IntentRequest&, const Reply& reply)
{
    const QList<Object3DEntity> newest = Object3DEntityQuery::suggestedEntities(*m_environment.context, *m_environment.deviceFiles);
    // An empty list is still a success, with a text to show for it, not a failure.
    reply(IntentReply::done(jsonOf(newest), newest.isEmpty() ? text("Aucun objet dans le catalogue.") : QString()));
}

void IntentService::showWindow(const IntentRequest& request, const Reply& reply)
{
    // Without a place, the window comes forward as it is.
    const QString place = request.text(QLatin1String(Key::place)).value_or(QString()).trimmed();
    // A missing callback and a place the callback refuses get the same answer. An absent place
    // reaches the callback as an empty text.
    if (!m_environment.showWindow || !m_environment.showWindow(place)) {
        reply(usage(text("Endroit inconnu : %1").arg(place)));
        return;
    }
    reply(IntentReply::done());
}
