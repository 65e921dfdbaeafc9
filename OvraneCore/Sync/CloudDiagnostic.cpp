/*
 * Words the state of synchronisation for the user. The status functions are ladders of early
 * returns, so the order of their tests is their priority and the first match hides the rest. The
 * overall text, the symbol and the warning share two helpers for what counts as a folder or
 * exchange failure. diagnosticText joins the other functions' texts with counts and dates, then
 * scrubs the whole at the end. Inputs::monitor is null by default and must be set before the
 * inputs come here.
 */
#include "Sync/CloudDiagnostic.h"

#include "Resources/CoreResources.h"
#include "Sync/CloudErrorReport.h"

#include <QLocale>
#include <QSysInfo>

namespace {

using Inputs = CloudDiagnostic::Inputs;

// A transient failure does not count, so a passing fault changes neither the status, the symbol
// nor the warning.
bool failureCounts(const Inputs& inputs)
{
    return inputs.monitor->lastFailure() && !inputs.monitor->lastFailure()->estTransitoire;
}

// The folder is known and does not serve.
bool folderFails(const Inputs& inputs)
{
    // No survey gives false, so a folder not looked at yet is not reported as failing; missing,
    // notWritable and stopped all count.
    return inputs.survey && inputs.survey->folderState != SyncFolderSurvey::FolderState::available;
}

QString iso(const std::optional<QDateTime>& date)
{
    // UTC keeps the dates of several computers comparable: 14:30 at UTC+2 is written as 12:30 with
    // a final Z.
    return date ? date->toUTC().toString(Qt::ISODate) : QStringLiteral("-");
}

QString row(const char* label, const QString& value) { return CoreResources::text(label) + QStringLiteral(" : ") + value; }

} // namespace

namespace CloudDiagnostic {

// Gives positions in survey.devices, not devices. With this computer at position 2 of three the
// result is 2, 0, 1; if no device is marked as this one, the survey's order stays.
QList<int> computerOrder(const SyncFolderSurvey& survey)
{
    QList<int> order;
    for (int i = 0; i < survey.devices.size(); ++i)
        if (survey.devices[i].isThisComputer)
            order.prepend(i);
        else
            order.append(i);
    return order;
}

QString statusText(const Inputs& inputs)
{
    if (!inputs.syncEnabled)
        return CoreResources::text("Synchronisation désactivée");
    if (inputs.storage == CloudStorageMode::memory)
        return CoreResources::text("Base en mémoire : rien n'est enregistré");
    // A mirror that stopped on what it found says so (not as if the folder had not answered).
    if (inputs.monitor->isMirrorRunning() == false && inputs.monitor->lastProblem() && !inputs.monitor->lastProblemIsTransient())
        return CoreResources::text("La synchronisation est arrêtée");
    if (inputs.storage == CloudStorageMode::local)
        return CoreResources::text("Repli local : le dossier cloud n'a pas répondu au lancement");
    if (folderFails(inputs))
        return CoreResources::text("En attente du dossier cloud");
    // Tested before isSyncing(), since otherwise a running exchange would hide that exports are
    // blocked.
    if (inputs.monitor->isExportBlocked())
        return CoreResources::text("La synchronisation est bloquée");
    if (inputs.monitor->isSyncing())
        return CoreResources::text("Synchronisation en cours…");
    // Reached only when nothing is running, so a new attempt hides the old failure until it ends.
    if (failureCounts(inputs))
        return CoreResources::text("La dernière synchronisation a échoué");
    return CoreResources::text("Synchronisation active");
}

QString mirrorStatusText(const CloudSyncMonitor& monitor)
{
    const QString received = QLocale().toString(monitor.receivedObjects());
    // While work runs, its kind decides the text and an earlier problem is not mentioned; a sync
    // without a kind goes on to the tests after this block.
    if (monitor.isSyncing() && monitor.runningKind()) {
        switch (*monitor.runningKind()) {
        case CloudSyncEvent::Kind::setup:
            return monitor.receivedObjects() > 0
                ? CoreResources::text("Réception du catalogue du dossier cloud… (%1 objets reçus)").arg(received)
                : CoreResources::text("Préparation…");
        case CloudSyncEvent::Kind::import:
            return monitor.receivedObjects() > 0 ? CoreResources::text("Réception… (%1 objets reçus)").arg(received)
                                                 : CoreResources::text("Réception…");
        case CloudSyncEvent::Kind::exportChanges:
            return CoreResources::text("Envoi…");
        case CloudSyncEvent::Kind::inconnu:
            break;
        }
        return CoreResources::text("Synchronisation en cours…");
    }
    const std::optional<QString> problem = monitor.lastProblem();
    const QString waiting = problem ? CoreResources::text("En attente : ") + *problem : QString();
    // No value means it is not yet known whether the mirror runs, which reads as starting up; a
    // stored false, handled next, means stopped.
    if (!monitor.isMirrorRunning())
        return problem ? waiting : CoreResources::text("Démarrage…");
    if (!*monitor.isMirrorRunning()) {
        // Only a lasting problem reads as stopped; a transient one reads as waiting, even though
        // the mirror does not run.
        if (problem && !monitor.lastProblemIsTransient())
            return CoreResources::text("Arrêtée : ") + *problem;
        return problem ? waiting : CoreResources::text("Arrêtée");
    }
    return problem ? waiting : CoreResources::text("Active");
}

// Comparing the optional with false matches a known stop only: a mirror still starting, with no
// value and no problem, does not warn. Running work suppresses the warning even when an earlier
// problem remains.
bool mirrorStatusWarns(const CloudSyncMonitor& monitor)
{
    return !monitor.isSyncing() && (monitor.lastProblem() || monitor.isMirrorRunning() == false);
}

QString statusSymbol(const Inputs& inputs)
{
    if (!inputs.syncEnabled)
        return QStringLiteral("icloud.slash");
    // Failures come before the running exchange here, whereas statusText names the exchange first:
    // a retry after a lasting failure keeps the exclamation mark while the text says that a sync
    // is running.
    if (inputs.storage != CloudStorageMode::cloud || folderFails(inputs) || failureCounts(inputs))
        return QStringLiteral("exclamationmark.icloud");
    if (inputs.monitor->isSyncing())
        return QStringLiteral("arrow.triangle.2.circlepath.icloud");
    return QStringLiteral("checkmark.icloud");
}

// Must keep the same test as the exclamation mark of statusSymbol, so that the warning and the
// symbol agree.
bool showsWarning(const Inputs& inputs)
{
    return inputs.syncEnabled && (inputs.storage != CloudStorageMode::cloud || folderFails(inputs) || failureCounts(inputs));
}

QString storageText(CloudStorageMode storage)
{
    switch (storage) {
    case CloudStorageMode::cloud:
        return CoreResources::text("Avec le cloud");
    case CloudStorageMode::local:
        return CoreResources::text("Sur cet appareil seulement");
    case CloudStorageMode::memory:
        return CoreResources::text("En mémoire : rien n'est enregistré");
    }
    return {};
}

// The survey is ignored while sync is off or the store is in memory, even if the inputs still hold
// one.
QString folderText(const Inputs& inputs)
{
    if (!inputs.syncEnabled || inputs.storage == CloudStorageMode::memory)
        return CoreResources::text("Non vérifié");
    if (!inputs.survey)
        return CoreResources::text("Pas encore vérifié");
    switch (inputs.survey->folderState) {
    case SyncFolderSurvey::FolderState::available:
        return CoreResources::text("Disponible");
    case SyncFolderSurvey::FolderState::missing:
        return CoreResources::text("Introuvable");
    case SyncFolderSurvey::FolderState::notWritable:
        return CoreResources::text("Non accessible en écriture");
    case SyncFolderSurvey::FolderState::stopped:
        return CoreResources::text("Synchronisation arrêtée");
    }
    return CoreResources::text("Indéterminé");
}

QString kindTitle(CloudSyncEvent::Kind kind)
{
    switch (kind) {
    case CloudSyncEvent::Kind::setup:
        return CoreResources::text("Préparation");
    case CloudSyncEvent::Kind::import:
        return CoreResources::text("Réception");
    case CloudSyncEvent::Kind::exportChanges:
        return CoreResources::text("Envoi");
    case CloudSyncEvent::Kind::inconnu:
        return CoreResources::text("Échange");
    }
    return {};
}

// Without an end date the event is still running and its succeeded flag says nothing yet, so the
// date is tested first.
QString outcomeText(const CloudSyncEvent& event)
{
    if (!event.endDate)
        return CoreResources::text("En cours");
    return event.succeeded ? CoreResources::text("Réussi") : CoreResources::text("Échec");
}

QString outcomeSymbol(const CloudSyncEvent& event)
{
    if (!event.endDate)
        return QStringLiteral("ellipsis.circle");
    return event.succeeded ? QStringLiteral("checkmark.circle") : QStringLiteral("xmark.octagon");
}

// index is a position in survey.devices. With this computer at position 2 of three, the order is
// 2, 0, 1 and index 0 is found second, hence "Ordinateur 2". An index outside the list would be
// numbered 0, and the numbers hold for one survey only.
QString computerName(const SyncFolderSurvey& survey, int index)
{
    return CoreResources::text("Ordinateur %1").arg(computerOrder(survey).indexOf(index) + 1);
}

QString diagnosticText(const Inputs& inputs, const QDateTime& now, const QString& version)
{
    const CloudSyncMonitor& monitor = *inputs.monitor;
    QStringList lines;
    lines << CoreResources::text("Diagnostic cloud de Ovrane") << iso(now)
          << QStringLiteral("Ovrane ") + (version.isEmpty() ? QStringLiteral("?") : version) + QStringLiteral(", ")
                 + QSysInfo::prettyProductName()
          << QString();
    lines << row("État", statusText(inputs)) << row("Synchronisation demandée", inputs.syncEnabled ? QStringLiteral("true") : QStringLiteral("false"))
          << row("Base ouverte", storageText(inputs.storage)) << row("Dossier cloud", folderText(inputs))
          << row("Dernière réception", iso(monitor.lastSuccessfulImport())) << row("Dernier envoi", iso(monitor.lastSuccessfulExport()))
          << row("Échecs à la suite", QString::number(monitor.echecsConsecutifs()));
    // Printed for transient failures too, which statusText leaves out.
    if (const std::optional<CloudSyncMonitor::SyncFailure> failure = monitor.lastFailure()) {
        lines << QString() << CoreResources::text("Dernière panne") << failure->eventType + QStringLiteral(" : ") + failure->explication
              << failure->detail;
        if (!failure->refusedTypes.isEmpty())
            lines << row("Données refusées", failure->refusedTypes.join(QStringLiteral(", ")));
    }
    if (inputs.survey) {
        const SyncFolderSurvey& survey = *inputs.survey;
        lines << QString() << CoreResources::text("Ordinateurs");
        for (int index : computerOrder(survey)) {
            const SyncFolderSurvey::Device& device = survey.devices[index];
            QString line = computerName(survey, index) + (device.isThisComputer ? CoreResources::text(" (celui-ci)") : QString())
                + QStringLiteral(" : ") + CoreResources::text("dernier changement %1").arg(iso(device.lastChange));
            // The mirror does not read this computer's own journal, so a count of waiting segments
            // has a meaning for the others only.
            if (!device.isThisComputer)
                line += QStringLiteral(", ") + CoreResources::text("%1 segment(s) en attente").arg(device.pendingSegments);
            if (device.hasGap)
                line += QStringLiteral(", ") + CoreResources::text("segment manquant");
            lines << line;
        }
        lines << row("Copies en conflit", QString::number(survey.conflictCopies))
              << row("Fichiers inconnus", QString::number(survey.unknownFiles))
              << row("Vignettes en attente", QString::number(survey.pendingThumbnails));
    }
    lines << QString() << CoreResources::text("Derniers échanges");
    for (const CloudSyncEvent& event : monitor.events()) {
        QString line = iso(event.startDate) + QLatin1Char(' ') + kindTitle(event.kind) + QLatin1Char(' ') + outcomeText(event);
        if (event.errorSummary)
            line += QStringLiteral(" : ") + *event.errorSummary;
        lines << line;
        // Each line of the detail is indented under its event, so that it is not taken for an
        // event of its own; blank lines are dropped.
        if (event.errorDetail)
            for (const QString& detail : event.errorDetail->split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                lines << QStringLiteral("    ") + detail;
    }
    lines << QString()
          << CoreResources::text("Ce diagnostic ne voit que cet ordinateur et ce qu'il lit dans le dossier cloud.");
    // Scrubbing comes last, over the joined text, so that failure details and event errors pass
    // through it too. A line added after this call would escape it.
    return CloudErrorReport::scrubDiagnosticText(lines.join(QLatin1Char('\n')));
}

} // namespace CloudDiagnostic
