#include "Intents/IntentService.h"

#include "Shared/AppError.h"
#include "Shared/NotificationHub.h"
#include "Cloud/CloudStorageService.h"
#include "FileAccess/DeviceFileStore.h"
#include "Concurrency/BackgroundTask.h"
#include "ImportExport/ImportManager.h"
#include "Catalog/ProtectiveCopier.h"
#include "Intents/ConversionTargets.h"
#include "Intents/IntentNames.h"
#include "Intents/Object3DEntityQuery.h"
#include "Intents/ObjectNameTable.h"
#include "Paths/StandardPaths.h"
#include "Persistence/ModelContext.h"
#include "Services/AppSceneLoading.h"
#include "Resources/AppResources.h"
#include "Search/SearchIndexManager.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/PrintRecord.h"
#include "Text/TextFolding.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>

namespace {

namespace Name = IntentNames;
namespace Key = IntentNames::Parameter;

using Status = IntentReply::Status;

IntentReply usage(const char* french)
{
    return IntentReply::failure(Status::usage, AppResources::text(french));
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
    return value;
}

QJsonArray formatsJson(const QList<ModelFileFormat>& formats)
{
    QJsonArray array;
    for (const ModelFileFormat format : formats)
        array.append(QJsonObject{{QStringLiteral("id"), format.rawValue()}, {QStringLiteral("displayName"), format.displayName()}});
    return array;
}

} // namespace

IntentService::IntentService(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
    if (m_environment.conversionsParent.isEmpty())
        m_environment.conversionsParent = StandardPaths::cacheDirectory();
    m_names = new ObjectNameTable(*m_environment.context, this);
}

void IntentService::handleLine(const QByteArray& line, Reply reply)
{
    const IntentRequest::Decoded decoded = IntentRequest::decode(line);
    if (!decoded.request) {
        if (decoded.error == IntentRequest::DecodeError::unsupportedVersion)
            reply(usage("Cette version d'Ovrane ne comprend pas cette demande : mettez à jour la ligne de commande."));
        else
            reply(usage("Demande illisible."));
        return;
    }
    handle(*decoded.request, std::move(reply));
}

void IntentService::handle(const IntentRequest& request, Reply reply)
{
    if (m_pending >= maximumPendingRequests) {
        reply(IntentReply::failure(Status::busy, AppResources::text("Ovrane est occupé : réessayez dans un instant.")));
        return;
    }
    ++m_pending;
    // Exactly one reply per request, however the intent ends.
    QPointer<IntentService> self(this);
    auto answered = std::make_shared<bool>(false);
    const Reply once = [self, answered, reply = std::move(reply)](const IntentReply& answer) {
        if (*answered)
            return;
        *answered = true;
        if (self)
            --self->m_pending;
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
    const Handler handler = handlers.value(request.intent);
    if (!handler) {
        once(IntentReply::failure(Status::usage, AppResources::text("Commande inconnue : %1").arg(request.intent)));
        return;
    }
    (this->*handler)(request, once);
}

IntentService::Target IntentService::resolveTarget(const IntentRequest& request)
{
    const std::optional<QString> named = request.text(QLatin1String(Key::target));
    if (!named || named->trimmed().isEmpty())
        return usage("Quel objet ?");
    ModelContext& context = *m_environment.context;
    const QString text = named->trimmed();
    const std::optional<QString> addressed = IntentNames::objectIdentifier(QUrl(text));
    const QString identifier = addressed.value_or(text);
    if (const QList<Object3D*> found = Object3DEntityQuery::objectsFor(context, {identifier}, m_names); !found.isEmpty())
        return found.first();
    const IntentReply notFound = IntentReply::failure(Status::notFound, AppError::objectNotFound().description());
    if (addressed)
        return notFound;
    auto matching = Object3DEntityQuery::objectsMatching(context, text, m_names);
    if (!matching)
        return failed(matching.error().description());
    if (matching->isEmpty())
        return notFound;
    if (matching->size() == 1)
        return matching->first();
    // A name that several names contain still designates the one it spells out, when only one does.
    const QString folded = TextFolding::folded(text);
    QList<Object3D*> exact;
    for (Object3D* object : std::as_const(*matching))
        if (TextFolding::folded(object->name()) == folded)
            exact.append(object);
    if (exact.size() == 1)
        return exact.first();
    IntentReply ambiguous = IntentReply::failure(Status::ambiguous, AppResources::text("Plusieurs objets correspondent à « %1 » :").arg(text));
    ambiguous.candidates = jsonOf(Object3DEntityQuery::entitiesOf(exact.isEmpty() ? *matching : exact, *m_environment.deviceFiles));
    return ambiguous;
}

Object3D* IntentService::targetOrReply(const IntentRequest& request, const Reply& reply, const char* question)
{
    Target target = resolveTarget(request);
    if (Object3D** object = std::get_if<Object3D*>(&target))
        return *object;
    reply(request.text(QLatin1String(Key::target)) ? std::get<IntentReply>(target) : usage(question));
    return nullptr;
}

std::optional<IntentReply> IntentService::saveAndAnnounce()
{
    if (auto saved = m_environment.context->save(); !saved)
        return failed(saved.error().description());
    NotificationHub::shared().postCatalogDidChange();
    return std::nullopt;
}

// --- Intents ------------------------------------------------------------------------------

void IntentService::search(const IntentRequest& request, const Reply& reply)
{
    const std::optional<QString> query = requiredText(request, Key::query);
    if (!query) {
        reply(usage("Que cherchez-vous ?"));
        return;
    }
    SearchIndexManager::search(*query).then(this, [this, reply](const QStringList& identifiers) {
        reply(IntentReply::done(jsonOf(Object3DEntityQuery::entitiesFor(*m_environment.context, *m_environment.deviceFiles, identifiers, m_names))));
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
    if (!folder) {
        reply(usage("Sélectionnez un dossier"));
        return;
    }
    if (!QFileInfo(*folder).isAbsolute() || !QFileInfo(*folder).isDir()) {
        reply(failed(AppError::noFolderProvided().description()));
        return;
    }
    const CatalogAccess access{m_environment.context, m_environment.deviceFiles, m_environment.defaults};
    const ProtectiveCopier copier = ProtectiveCopier::of(m_environment.backupCoordinator ? m_environment.backupCoordinator() : nullptr);
    QPointer<IntentService> self(this);
    copier.protect(
        BackupReason::beforeImport, ProtectiveCopier::recentAge,
        [self, access, folder = *folder, reply] {
            if (!self) {
                reply(failed(AppResources::text("Ovrane se ferme.")));
                return;
            }
            ImportManager::importFolder(folder, access).then(self, [reply](const Result<FolderImportResult, ImportExportError>& imported) {
                if (!imported) {
                    reply(failed(imported.error().description()));
                    return;
                }
                SearchIndexManager::indexObjects(imported->objects);
                NotificationHub::shared().postDidImport();
                const qsizetype count = imported->objects.size();
                QString dialog = AppResources::text("%1 objets importés dans Ovrane.").arg(count);
                if (imported->unreadableCount > 0)
                    dialog = AppResources::text("%1 objets importés dans Ovrane. %2 fichiers illisibles ont été ignorés.")
                                 .arg(count)
                                 .arg(imported->unreadableCount);
                reply(IntentReply::done(qint64(count), dialog));
            });
        },
        [reply](const ProtectionFailure& failure) { reply(failed(failure.description())); });
}

void IntentService::formats(const IntentRequest& request, const Reply& reply)
{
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
    Object3D* object = targetOrReply(request, reply, "Quel objet convertir ?");
    if (!object)
        return;
    const std::optional<QString> formatText = requiredText(request, Key::format);
    const std::optional<ModelFileFormat> format = formatText ? ModelFileFormat::fromRawValue(formatText->trimmed().toLower()) : std::nullopt;
    if (!format || !ConversionTargets::all().contains(*format)) {
        reply(usage("Dans quel format ?"));
        return;
    }
    if (const std::optional<AppError> refused = ConversionTargets::validate(*format, object->fileFormat())) {
        reply(failed(refused->description()));
        return;
    }
    const std::optional<QString> output = requiredText(request, Key::output);
    if (!output || !QFileInfo(*output).isAbsolute()) {
        reply(usage("Où écrire le fichier converti ?"));
        return;
    }
    const QString fileName = ConversionTargets::fileName(object->name(), format->rawValue());
    const QString destination = QFileInfo(*output).isDir() ? QDir(*output).filePath(fileName) : *output;
    if (QFileInfo::exists(destination)) {
        reply(failed(AppResources::text("Le fichier « %1 » existe déjà.").arg(destination)));
        return;
    }
    const std::optional<QString> folder = ConversionTargets::privateFolder(m_environment.conversionsParent);
    if (!folder) {
        reply(failed(AppResources::text("Le dossier des conversions n'a pas pu être créé.")));
        return;
    }
    ConversionTargets::prune(*folder, QDateTime::currentDateTime());
    // One fresh folder of the user's own per conversion, removed with whatever it still holds.
    auto scratch = std::make_shared<QTemporaryDir>(QDir(*folder).filePath(QStringLiteral("XXXXXX")));
    if (!scratch->isValid()) {
        reply(failed(AppResources::text("Le dossier des conversions n'a pas pu être créé.")));
        return;
    }
    auto source = ImportManager::resolveFileAccess(*object, *m_environment.deviceFiles);
    if (!source) {
        reply(failed(source.error().description()));
        return;
    }
    const QString written = scratch->filePath(fileName);
    const ModelFileFormat targetFormat = *format;
    BackgroundTask::run([source = *source, targetFormat, written, destination]() -> std::optional<QString> {
        auto converted = AppSceneLoading::convertModelFile(source, targetFormat, written);
        if (!converted)
            return converted.error().description();
        if (QFileInfo::exists(destination))
            return AppResources::text("Le fichier « %1 » existe déjà.").arg(destination);
        if (!QFile::rename(written, destination) && !QFile::copy(written, destination))
            return AppResources::text("Le fichier converti n'a pas pu être écrit dans « %1 ».").arg(destination);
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
    object->setIsFavorite(!object->isFavorite());
    if (auto refused = saveAndAnnounce()) {
        reply(*refused);
        return;
    }
    const bool favorite = object->isFavorite();
    reply(IntentReply::done(favorite, AppResources::text(favorite ? "Ajouté aux favoris." : "Retiré des favoris.")));
}

void IntentService::addPrint(const IntentRequest& request, const Reply& reply)
{
    Object3D* object = targetOrReply(request, reply, "Quel objet avez-vous imprimé ?");
    if (!object)
        return;
    // The names are kept as given: an empty one is allowed, but it must be given.
    const std::optional<QString> printer = request.text(QLatin1String(Key::printerName));
    if (!printer) {
        reply(usage("Quelle imprimante ?"));
        return;
    }
    const std::optional<QString> filament = request.text(QLatin1String(Key::filamentName));
    if (!filament) {
        reply(usage("Quel filament ?"));
        return;
    }
    const qint64 quality = std::clamp<qint64>(request.integer(QLatin1String(Key::qualityRating)).value_or(3), 1, 5);
    auto* record = new PrintRecord(*printer, quality, *filament, QDateTime::currentDateTime(), 0, 0);
    object->setPrintRecords(object->printRecords() + QList<PrintRecord*>{record});
    if (auto refused = saveAndAnnounce()) {
        reply(*refused);
        return;
    }
    reply(IntentReply::done(QJsonObject{{QStringLiteral("object"), Object3DEntity::of(*object, *m_environment.deviceFiles).toJson()},
                                        {QStringLiteral("printerName"), *printer},
                                        {QStringLiteral("filamentName"), *filament},
                                        {QStringLiteral("qualityRating"), quality}},
                            AppResources::text("Impression ajoutée à %1.").arg(object->name())));
}

void IntentService::createLibrary(const IntentRequest& request, const Reply& reply)
{
    const std::optional<QString> given = request.text(QLatin1String(Key::name));
    if (!given) {
        reply(usage("Quel nom pour cette bibliothèque ?"));
        return;
    }
    const QString name = given->trimmed();
    if (name.isEmpty()) {
        reply(failed(AppError::invalidLibraryName().description()));
        return;
    }
    auto* library = new Library(name, QStringLiteral("books.vertical.fill"));
    m_environment.context->insert(library);
    if (auto refused = saveAndAnnounce()) {
        reply(*refused);
        return;
    }
    reply(IntentReply::done(QJsonObject{{QStringLiteral("name"), name}}, AppResources::text("Bibliothèque « %1 » créée.").arg(name)));
}

void IntentService::missingFiles(const IntentRequest&, const Reply& reply)
{
    ModelContext& context = *m_environment.context;
    auto fetched = context.fetch(FetchDescriptor<Object3D>::sorted({{Object3D::Property::name, true}}));
    if (!fetched) {
        reply(failed(fetched.error().description()));
        return;
    }
    QList<std::pair<QString, QByteArray>> pairs;
    for (const Object3D* object : std::as_const(*fetched))
        if (const std::optional<QByteArray> bookmark = m_environment.deviceFiles->bookmarkData(*object))
            pairs.append({object->searchIdentifier(), *bookmark});
    using Probes = QHash<QString, AvailabilityProbe>;
    BackgroundTask::run([pairs] {
        // A few files at a time: a slow or offline volume must not take every thread.
        QList<AvailabilityProbe> results(pairs.size());
        QThreadPool pool;
        pool.setMaxThreadCount(8);
        for (qsizetype i = 0; i < pairs.size(); ++i)
            pool.start([&results, &pairs, i] { results[i] = ImportManager::probeAvailability(pairs.at(i).second); });
        pool.waitForDone();
        Probes probes;
        for (qsizetype i = 0; i < pairs.size(); ++i)
            probes.insert(pairs.at(i).first, results.at(i));
        return probes;
    }).then(this, [this, reply](const std::shared_ptr<Probes>& probes) {
        // The catalogue may have changed while the files were probed: read it again.
        ModelContext& context = *m_environment.context;
        auto objects = context.fetch(FetchDescriptor<Object3D>::sorted({{Object3D::Property::name, true}}));
        if (!objects) {
            reply(failed(objects.error().description()));
            return;
        }
        DeviceFileStore& deviceFiles = *m_environment.deviceFiles;
        bool flagsChanged = false;
        QList<Object3D*> missing;
        for (Object3D* object : std::as_const(*objects)) {
            bool available = false;
            const auto probe = probes->constFind(object->searchIdentifier());
            if (probe != probes->cend() && probe->isAvailable) {
                if (const std::optional<QByteArray> keep = probe->refreshedBookmark ? probe->refreshedBookmark : deviceFiles.bookmarkData(*object))
                    deviceFiles.setBookmarkData(keep, *object);
                available = true;
            } else if (m_environment.cloudStorage) {
                available = m_environment.cloudStorage->relinkFromCloudFolder(*object);
            }
            flagsChanged = deviceFiles.setMissing(!available, *object) || flagsChanged;
            if (!available)
                missing.append(object);
        }
        if (context.hasChanges()) {
            if (auto refused = saveAndAnnounce()) {
                reply(*refused);
                return;
            }
        } else if (flagsChanged) {
            NotificationHub::shared().postCatalogDidChange();
        }
        reply(IntentReply::done(jsonOf(Object3DEntityQuery::entitiesOf(missing, deviceFiles))));
    });
}

void IntentService::relink(const IntentRequest& request, const Reply& reply)
{
    Object3D* object = targetOrReply(request, reply);
    if (!object)
        return;
    const std::optional<QString> file = requiredText(request, Key::file);
    if (!file || !QFileInfo(*file).isAbsolute()) {
        reply(usage("Quel fichier ?"));
        return;
    }
    if (auto relinked = ImportManager::relink(*object, *file, *m_environment.deviceFiles); !relinked) {
        reply(failed(relinked.error().description()));
        return;
    }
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
    reply(IntentReply::done(jsonOf(Object3DEntityQuery::suggestedEntities(*m_environment.context, *m_environment.deviceFiles))));
}

void IntentService::showWindow(const IntentRequest& request, const Reply& reply)
{
    const QString place = request.text(QLatin1String(Key::place)).value_or(QString());
    if (!m_environment.showWindow || !m_environment.showWindow(place)) {
        reply(IntentReply::failure(Status::usage, AppResources::text("Endroit inconnu : %1").arg(place)));
        return;
    }
    reply(IntentReply::done());
}
