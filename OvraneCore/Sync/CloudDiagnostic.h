#pragma once

#include "Sync/CloudStorageMode.h"
#include "Sync/CloudSyncMonitor.h"
#include "Sync/SyncFolderSurvey.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The texts of the synchronisation diagnostic, from the store's mode, the sync wish, the
// monitor and the last survey of the folder (none until one was made): the one-line status,
// its symbol and warning, the detail rows, and the plain-text diagnostic the user copies,
// scrubbed, where the computers are "Ordinateur 1, 2…" (this one first) and never identifiers.
// Pure functions over their arguments (the diagnostic sheet shows them).
namespace CloudDiagnostic {

struct Inputs {
    CloudStorageMode storage = CloudStorageMode::local;
    bool syncEnabled = false;
    const CloudSyncMonitor* monitor = nullptr;
    std::optional<SyncFolderSurvey> survey;
};

QString statusText(const Inputs& inputs);
// What the mirror does, for the "Statut de la synchronisation" row of the settings: starting,
// preparing, receiving (with the objects received so far), sending, active, waiting for the
// folder or stopped (with what happened). Never "Active" unless the mirror runs.
QString mirrorStatusText(const CloudSyncMonitor& monitor);
// Whether that status is a problem (drawn as a warning).
bool mirrorStatusWarns(const CloudSyncMonitor& monitor);
QString statusSymbol(const Inputs& inputs);
bool showsWarning(const Inputs& inputs);
QString storageText(CloudStorageMode storage);
// The folder's state, in place of the other platform's account.
QString folderText(const Inputs& inputs);
QString kindTitle(CloudSyncEvent::Kind kind);
QString outcomeText(const CloudSyncEvent& event);
QString outcomeSymbol(const CloudSyncEvent& event);
// The survey's computers in the order they are shown: this one first, then the others.
QList<int> computerOrder(const SyncFolderSurvey& survey);
// "Ordinateur 1" is this computer, the others follow in the survey's order.
QString computerName(const SyncFolderSurvey& survey, int index);

QString diagnosticText(const Inputs& inputs, const QDateTime& now, const QString& version);

} // namespace CloudDiagnostic
