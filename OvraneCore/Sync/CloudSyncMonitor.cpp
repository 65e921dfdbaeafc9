/*
 * Turns what the catalogue mirror reports into state the windows can read, and into log lines. A
 * mirror event is first flattened into a snapshot of strings, optional codes and counters;
 * recording that snapshot then updates the event list, the running counters, the stored success
 * dates and the current problem or failure, before signals go out. Event types travel as short
 * strings, and success, failure and refusal logic compares those strings. Failures are recognised
 * as identical through an id built from type, refused types and error labels, which feeds the
 * count of repeats. The remaining static functions are pure mappings from faults, codes or report
 * text to sentences, names and log pieces.
 */
#include "Sync/CloudSyncMonitor.h"

#include "Defaults/UserDefaults.h"
#include "Logging/Log.h"
#include "Resources/CoreResources.h"
#include "Store/CatalogSchema.h"
#include "Sync/CatalogMirror.h"
#include "Sync/CloudErrorReport.h"

#include <QRegularExpression>

namespace {
constexpr const char* logCategory = "iCloud";
}

// These strings are what a snapshot's type holds and what the rest of the class compares against,
// so a change here must be made in each comparison too. Note that exportChanges reads "export".
QString CloudSyncEvent::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::setup:
        return QStringLiteral("setup");
    case Kind::import:
        return QStringLiteral("import");
    case Kind::exportChanges:
        return QStringLiteral("export");
    case Kind::inconnu:
        return QStringLiteral("inconnu");
    }
    return QStringLiteral("inconnu");
}

CloudSyncMonitor::CloudSyncMonitor(UserDefaults& defaults, QObject* parent) : QObject(parent), m_defaults(defaults)
{
    // Loads the dates of earlier launches, so the last successes are known before the first event
    // of this run.
    m_lastSyncDate = storedDate(lastSuccessfulSyncDateKey);
    m_lastSuccessfulImport = storedDate(lastSuccessfulImportDateKey);
    m_lastSuccessfulExport = storedDate(lastSuccessfulExportDateKey);
}

std::optional<QDateTime> CloudSyncMonitor::storedDate(const char* key) const
{
    const QVariant value = m_defaults.value(QString::fromLatin1(key));
    // The type is checked before the value: a missing setting, or one stored as text that Qt could
    // convert to a date, counts as no date rather than as a wrong one.
    if (value.typeId() != QMetaType::QDateTime || !value.toDateTime().isValid())
        return std::nullopt;
    return value.toDateTime();
}

// Codes whose failure passes without the user. codeOf() yields 3, 6, 23 and 34 of them; the others
// count only when a snapshot handed to recordSyncSnapshot() carries them.
const QList<int>& CloudSyncMonitor::transientCloudKitCodes()
{
    static const QList<int> codes{3, 4, 6, 7, 21, 23, 34, 36};
    return codes;
}

// The code decides two things later: whether the failure is transient, and which sentence is the
// fallback. With none, the failure is not transient and reads as the general sentence.
std::optional<int> CloudSyncMonitor::codeOf(const SyncError& error)
{
    switch (error.kind) {
    case SyncError::Kind::folderMissing:
        return 3;
    case SyncError::Kind::segmentArriving:
        return 23;
    case SyncError::Kind::journalGap:
        return 6;
    case SyncError::Kind::segmentUnreadable:
        return 34;
    case SyncError::Kind::diskFull:
        return 25;
    case SyncError::Kind::folderNotWritable:
    case SyncError::Kind::newerFormat:
    case SyncError::Kind::catalogueChanged:
    case SyncError::Kind::journalReset:
    case SyncError::Kind::foreignItem:
    case SyncError::Kind::journalLost:
        return 10;
    case SyncError::Kind::store:
    case SyncError::Kind::interrupted:
        return std::nullopt;
    }
    return std::nullopt;
}

// True from the third identical export failure in a row, and only if its code is not transient. A
// full disk (25) failing three exports gives a count of 3 and blocks; a missing folder (3) never
// does. An import failure in between replaces the last failure, so the count starts again.
bool CloudSyncMonitor::isExportBlocked() const
{
    return m_lastFailure && !m_lastFailure->estTransitoire && m_lastFailure->eventType == QLatin1String("export")
        && m_echecsConsecutifs > 2;
}

// Call once per mirror: Qt keeps duplicate connections, so a second call would handle each event
// twice and count each failure twice.
void CloudSyncMonitor::listenTo(CatalogMirror& mirror)
{
    connect(&mirror, &CatalogMirror::event, this, &CloudSyncMonitor::handleMirrorEvent);
    connect(&mirror, &CatalogMirror::runningChanged, this, &CloudSyncMonitor::setMirrorRunning);
    connect(&mirror, &CatalogMirror::noticed, this, &CloudSyncMonitor::handleMirrorNotice);
}

// Runs for the start, the progress and the end of an event; the same id ties them together. An
// event with no end date is taken as still running.
void CloudSyncMonitor::handleMirrorEvent(const MirrorEvent& event)
{
    Snapshot snapshot;
    snapshot.id = event.id;
    snapshot.startDate = event.startDate;
    snapshot.endDate = event.endDate;
    snapshot.isRunning = !event.endDate;
    snapshot.succeeded = event.succeeded;
    // A kind that is neither set-up nor import is read as an export.
    snapshot.type = CloudSyncEvent::rawValue(event.kind == MirrorEvent::Kind::setup    ? CloudSyncEvent::Kind::setup
                                             : event.kind == MirrorEvent::Kind::import ? CloudSyncEvent::Kind::import
                                                                                       : CloudSyncEvent::Kind::exportChanges);
    if (event.error) {
        const CloudErrorReport::Node node = CloudErrorReport::nodeOf(*event.error);
        // Two texts are kept: the summary with its domain and code, from which the failure's id is
        // built, and below it the scrubbed sentence for the user.
        snapshot.error = CloudErrorReport::summary(node);
        snapshot.errorDetail = CloudErrorReport::report(node);
        snapshot.ckCode = codeOf(*event.error);
        snapshot.errorText = CloudErrorReport::scrubDiagnosticText(event.error->description());
        snapshot.explanation = mirrorFailureExplanation(*event.error, snapshot.type);
    }
    snapshot.refusedTypes = refusedRecordTypes(snapshot.errorDetail);
    snapshot.receivedObjects = event.receivedObjects;
    snapshot.receivedRecords = event.receivedRecords;
    snapshot.mayHoldDuplicates = event.mayHoldDuplicates;
    recordSyncSnapshot(snapshot);
}

// Finds the catalogue types named in a report as CD_ followed by the name. The capture is greedy
// over letters, digits and underscores, so the whole word must be a known model name; others are
// dropped, as are repeats. Sorting makes the result independent of the report's order.
QStringList CloudSyncMonitor::refusedRecordTypes(const std::optional<QString>& report)
{
    if (!report)
        return {};
    static const QRegularExpression recordType(QStringLiteral("CD_([A-Za-z0-9_]+)"));
    const QStringList known = CatalogSchema::modelNames();
    QStringList names;
    for (auto match = recordType.globalMatch(*report); match.hasNext();) {
        const QString name = match.next().captured(1);
        if (known.contains(name) && !names.contains(name))
            names.append(name);
    }
    names.sort();
    return names;
}

// Takes a snapshot through one of three ends: still running (counters and signals, then return),
// succeeded (dates stored, matching faults cleared), or failed (problem and failure recorded). The
// state is updated before the signals, so a slot reading the monitor sees the new values.
void CloudSyncMonitor::recordSyncSnapshot(const Snapshot& snapshot)
{
    CloudSyncEvent event;
    event.id = snapshot.id;
    event.kind = snapshot.type == QLatin1String("setup") ? CloudSyncEvent::Kind::setup
        : snapshot.type == QLatin1String("import")       ? CloudSyncEvent::Kind::import
        : snapshot.type == QLatin1String("export")       ? CloudSyncEvent::Kind::exportChanges
                                                         : CloudSyncEvent::Kind::inconnu;
    event.startDate = snapshot.startDate;
    event.endDate = snapshot.endDate;
    event.succeeded = snapshot.succeeded;
    event.errorSummary = snapshot.errorText ? snapshot.errorText : snapshot.error;
    event.errorDetail = snapshot.errorDetail;
    appendSyncEvent(event);
    m_isSyncing = snapshot.isRunning;
    // Changes landed since the last word of this event.
    const bool sameEvent = m_runningEvent == snapshot.id;
    // Compared with the previous total of the same event, so it must come before the members below
    // are overwritten. Going from 40 to 100 records gives true, 100 to 100 gives false; a new
    // event is compared with 0.
    const bool landed = snapshot.receivedRecords > (sameEvent ? m_receivedRecords : 0);
    m_runningEvent = snapshot.isRunning ? snapshot.id : QUuid();
    m_runningKind = snapshot.isRunning ? std::optional<CloudSyncEvent::Kind>(event.kind) : std::nullopt;
    m_receivedObjects = snapshot.isRunning ? snapshot.receivedObjects : 0;
    m_receivedRecords = snapshot.isRunning ? snapshot.receivedRecords : 0;
    if (snapshot.isRunning) {
        emit changed();
        if (landed)
            emit changesLanded();
        return;
    }
    m_lastEventType = snapshot.type;
    m_lastEventSucceeded = snapshot.succeeded;
    m_lastEventError = snapshot.errorText ? snapshot.errorText : snapshot.error;
    m_lastEventRefusedTypes = snapshot.refusedTypes;
    // Any type that succeeds moves the last sync date, a set-up included, but only an import or an
    // export moves its own date.
    if (snapshot.endDate && snapshot.succeeded) {
        m_lastSyncDate = *snapshot.endDate;
        m_defaults.setValue(QString::fromLatin1(lastSuccessfulSyncDateKey), *snapshot.endDate);
        // A set-up's join imports too; an exchange that brought nothing is not announced.
        const bool imported = snapshot.receivedRecords > 0
            && (snapshot.type == QLatin1String("import") || snapshot.type == QLatin1String("setup"));
        if (snapshot.type == QLatin1String("import")) {
            m_lastSuccessfulImport = *snapshot.endDate;
            m_defaults.setValue(QString::fromLatin1(lastSuccessfulImportDateKey), *snapshot.endDate);
        } else if (snapshot.type == QLatin1String("export")) {
            m_lastSuccessfulExport = *snapshot.endDate;
            m_defaults.setValue(QString::fromLatin1(lastSuccessfulExportDateKey), *snapshot.endDate);
        }
        // Success clears only a fault of its own type: an import that works leaves a failing
        // export's problem and count in place. The transient flag is not reset, so it means
        // something only while there is a problem.
        if (m_lastProblem && m_lastProblemType == snapshot.type)
            m_lastProblem.reset();
        if (m_lastFailure && m_lastFailure->eventType == snapshot.type) {
            m_lastFailure.reset();
            m_echecsConsecutifs = 0;
        }
        emit changed();
        if (imported)
            emit didImport(snapshot.mayHoldDuplicates);
        return;
    }
    // Set for a set-up too, whereas recordSyncFailure() below keeps only imports and exports.
    if (snapshot.error) {
        m_lastProblem = snapshot.explanation ? *snapshot.explanation : syncFailureExplanation(snapshot.ckCode, snapshot.type);
        m_lastProblemType = snapshot.type;
        m_lastProblemTransient = snapshot.ckCode && transientCloudKitCodes().contains(*snapshot.ckCode);
    }
    recordSyncFailure(snapshot);
    emit changed();
    // What a failed import saved before it stopped is in the catalogue all the same.
    if (landed || snapshot.receivedRecords > 0)
        emit didImport(snapshot.mayHoldDuplicates);
}

void CloudSyncMonitor::handleMirrorNotice(const MirrorNotice& notice)
{
    OVRANE_LOG_INFO(logCategory).noquote() << notice.description();
    // Inserted before the signals, so a slot on noticed() already finds it in the list. Newest is
    // first, so trimming from the end drops the oldest.
    m_notices.prepend({notice, QDateTime::currentDateTime()});
    while (m_notices.size() > maximumNotices)
        m_notices.removeLast();
    emit noticed(notice);
    emit changed();
}

void CloudSyncMonitor::dismissNotices()
{
    if (m_notices.isEmpty())
        return;
    m_notices.clear();
    emit changed();
}

// The backups may come in any order. For a notice at 10:00:05, a before-merge copy dated 10:00:06
// still qualifies and one dated 10:00:07 does not. Among copies of equal date the first listed
// wins.
std::optional<BackupFile> CloudSyncMonitor::wayBack(const Notice& notice, const QList<BackupFile>& backups)
{
    if (!notice.notice.hasWayBack())
        return std::nullopt;
    std::optional<BackupFile> newest;
    // A listed copy's date is in whole seconds: one taken in the notice's second is before it.
    const QDateTime latest = notice.date.addSecs(1);
    for (const BackupFile& backup : backups)
        if (backup.reason == BackupReason::beforeMerge && backup.createdAt <= latest && (!newest || backup.createdAt > newest->createdAt))
            newest = backup;
    return newest;
}

void CloudSyncMonitor::setMirrorRunning(bool running)
{
    // The member starts empty, and an empty optional differs from both true and false, so the
    // first word of the mirror is announced even when it is false.
    if (m_mirrorRunning == running)
        return;
    m_mirrorRunning = running;
    emit changed();
}

// Builds the failure and counts it. The id joins type, refused types and error labels with a bar,
// as in "export|[Some.Domain 25]"; with no refused type that part is simply absent.
void CloudSyncMonitor::recordSyncFailure(const Snapshot& snapshot)
{
    if ((snapshot.type != QLatin1String("import") && snapshot.type != QLatin1String("export")) || !snapshot.error)
        return;
    QStringList refused = snapshot.refusedTypes;
    // Sorted again because a snapshot given directly may list the types in another order, which
    // would give the same failure a different id.
    refused.sort();
    QStringList parts{snapshot.type};
    parts += refused;
    parts.append(errorSignature(*snapshot.error));
    SyncFailure failure;
    failure.id = parts.join(QLatin1Char('|'));
    failure.eventType = snapshot.type;
    failure.refusedTypes = refused;
    failure.detail = *snapshot.error;
    failure.ckCode = snapshot.ckCode;
    failure.estTransitoire = snapshot.ckCode && transientCloudKitCodes().contains(*snapshot.ckCode);
    failure.explication = snapshot.explanation ? *snapshot.explanation : syncFailureExplanation(snapshot.ckCode, snapshot.type);
    // Must precede the assignment below, which overwrites the id it compares with. Three equal
    // failures count 1, 2, 3; a different one goes back to 1.
    m_echecsConsecutifs = m_lastFailure && m_lastFailure->id == failure.id ? m_echecsConsecutifs + 1 : 1;
    m_lastFailure = failure;
}

// Keeps only the bracketed labels, a domain of letters and dots then a number that may be negative
// or in parentheses, so wording that varies between two attempts does not make them different
// failures. A summary with no label gives an empty signature.
QString CloudSyncMonitor::errorSignature(const QString& summary)
{
    static const QRegularExpression label(QStringLiteral(R"(\[[A-Za-z.]+ \(?-?\d+\)?\])"));
    QString signature;
    for (auto match = label.globalMatch(summary); match.hasNext();)
        signature += match.next().captured(0);
    return signature;
}

QString CloudSyncMonitor::syncFailureExplanation(std::optional<int> code, const QString& eventType)
{
    if (!code)
        return CoreResources::text("La synchronisation n'a pas abouti cette fois-ci. Elle sera retentée automatiquement.");
    switch (*code) {
    case 2:
        // The one sentence that depends on the event type; whatever is not an import, a set-up
        // included, reads as a sending problem.
        return eventType == QLatin1String("import")
            ? CoreResources::text("Une partie des modifications de vos autres appareils n'a pas pu être reçue. Le reste est bien arrivé.")
            : CoreResources::text("Une partie de vos enregistrements n'a pas pu être envoyée. Les autres sont bien passés.");
    case 3:
    case 4:
        return CoreResources::text("Aucune connexion au cloud pour le moment. La synchronisation reprendra dès le retour du réseau.");
    case 6:
    case 34:
        return CoreResources::text("Le cloud est momentanément indisponible. La synchronisation reprendra d'elle-même.");
    case 7:
        return CoreResources::text("Le cloud demande de ralentir après un grand nombre de changements. La synchronisation reprendra d'elle-même.");
    case 9:
        return CoreResources::text("Vous n'êtes pas connecté au cloud sur cet appareil. Connectez-vous dans les Paramètres du système.");
    case 10:
        return CoreResources::text("Le cloud refuse l'accès à votre catalogue sur cet appareil.");
    case 14:
        return CoreResources::text("Un même objet a été modifié sur deux appareils en même temps. Le cloud départagera les versions.");
    case 21:
        return CoreResources::text("Le cloud a demandé de resynchroniser votre catalogue depuis le début. Ovrane s'en charge : cela peut prendre quelques minutes.");
    case 23:
        return CoreResources::text("Le cloud traite déjà des changements sur votre catalogue. La synchronisation reprendra d'elle-même.");
    case 25:
        return CoreResources::text("Votre espace cloud est plein. Libérez de la place pour que votre catalogue puisse s'y synchroniser.");
    case 36:
        return CoreResources::text("Votre compte cloud est momentanément indisponible. La synchronisation reprendra d'elle-même.");
    default:
        // Recurses once at most: with no code the function returns at its first test.
        return syncFailureExplanation(std::nullopt, eventType);
    }
}

QString CloudSyncMonitor::mirrorFailureExplanation(const SyncError& error, const QString& eventType)
{
    // There is no default, so a compiler can warn when a new kind of fault has no sentence here.
    switch (error.kind) {
    case SyncError::Kind::folderMissing:
        return CoreResources::text("Le dossier cloud est introuvable (disque débranché ou dossier déplacé). La synchronisation reprendra dès son retour.");
    case SyncError::Kind::folderNotWritable:
        return CoreResources::text("Le dossier cloud n'accepte pas les écritures d'Ovrane. Vérifiez ses droits ou choisissez un autre dossier dans les réglages.");
    case SyncError::Kind::newerFormat:
        return CoreResources::text("Le catalogue du dossier cloud a été écrit par une version plus récente d'Ovrane. Mettez Ovrane à jour sur cet ordinateur pour reprendre la synchronisation.");
    case SyncError::Kind::catalogueChanged:
        return CoreResources::text("Le dossier cloud contient un autre catalogue que celui de cet ordinateur. La synchronisation est arrêtée ; votre catalogue n'a pas été modifié.");
    case SyncError::Kind::journalReset:
        return CoreResources::text("Les modifications envoyées par cet ordinateur ont disparu du dossier cloud. La synchronisation est arrêtée ; votre catalogue n'a pas été modifié.");
    case SyncError::Kind::segmentArriving:
    case SyncError::Kind::journalGap:
        return CoreResources::text("Des modifications d'un autre ordinateur sont encore en route vers ce dossier cloud. La synchronisation reprendra dès leur arrivée.");
    case SyncError::Kind::journalLost:
        return CoreResources::text("Des modifications d'un autre ordinateur ont été perdues dans le dossier cloud, et cet ordinateur ne "
                                   "les a pas réécrites (une version plus ancienne d'Ovrane, ou un ordinateur qui ne s'en sert plus). "
                                   "Ses modifications suivantes attendent : ouvrez-y une version à jour d'Ovrane pour qu'il les "
                                   "réécrive. Le reste du catalogue se synchronise normalement.");
    case SyncError::Kind::segmentUnreadable:
        return CoreResources::text("Des modifications d'un autre ordinateur sont illisibles pour le moment. La synchronisation reprendra quand le client de synchronisation les aura recopiées.");
    case SyncError::Kind::foreignItem:
        return CoreResources::text("Le dossier cloud contient un lien ou un fichier spécial à la place d'un fichier d'Ovrane. Ovrane ne le suit pas et ne le lit pas ; retirez-le du dossier pour que la synchronisation reprenne.");
    case SyncError::Kind::diskFull:
    case SyncError::Kind::store:
    case SyncError::Kind::interrupted:
        // A full disk gets the sentence of code 25; the two others have no code and get the
        // general one.
        break;
    }
    return syncFailureExplanation(codeOf(error), eventType);
}

// Groups whole lines into pieces of at most limit characters. With a limit of 10, "abcd", "efgh"
// and "ij" give "abcd" and "efgh" together (4 + 4 + 1 = 9), then "ij" alone, since 9 + 2 + 1
// exceeds 10. Empty lines are dropped.
QStringList CloudSyncMonitor::logChunks(const QString& text, int limit)
{
    QStringList pieces;
    QString piece;
    for (QString line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The end of an overlong line is lost, not carried into the next piece.
        if (line.size() > limit)
            line.truncate(limit);
        if (!piece.isEmpty() && piece.size() + line.size() + 1 > limit) {
            pieces.append(piece);
            piece.clear();
        }
        if (!piece.isEmpty())
            piece += QLatin1Char('\n');
        piece += line;
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces;
}

// An event has one entry: its newer state replaces the older one with the same id and moves to the
// front.
void CloudSyncMonitor::appendSyncEvent(const CloudSyncEvent& event)
{
    m_events.removeIf([&](const CloudSyncEvent& e) { return e.id == event.id; });
    m_events.prepend(event);
    while (m_events.size() > maximumEvents)
        m_events.removeLast();
    // Only a finished event is logged, so progress reports do not fill the log.
    if (!event.endDate)
        return;
    const QString kind = CloudSyncEvent::rawValue(event.kind);
    if (event.succeeded) {
        OVRANE_LOG_INFO(logCategory).noquote() << QStringLiteral("%1 réussi").arg(kind);
        return;
    }
    OVRANE_LOG_ERROR(logCategory).noquote() << QStringLiteral("%1 en échec : %2").arg(kind, event.errorSummary.value_or(QStringLiteral("?")));
    // The detail goes out in pieces, one log line each; with no detail there is no piece and
    // nothing more is written.
    for (const QString& chunk : logChunks(event.errorDetail.value_or(QString())))
        OVRANE_LOG_ERROR(logCategory).noquote() << QStringLiteral("%1 détail : %2").arg(kind, chunk);
}
