#pragma once

#include "Sync/SyncError.h"

#include <QList>
#include <QString>

#include <utility>

// Turns an error of the catalogue mirror into text the diagnostic shows and the user can pass
// on (what the user reads elsewhere is the error's French sentence): a one-line summary, with
// the error's domain and code, and a multi-line report of the error's tree, in French (the fault, its failure reason, the
// computers it concerns as partial items, what lies under it). Both are scrubbed of the
// container identifier, account and device identifiers, the cloud folder's path, users'
// folders and the host name, so they can be shown, logged and copied. Pure functions.
namespace CloudErrorReport {

// One error of the tree.
struct Node {
    QString domain;
    int code = 0;
    QString description;
    QString failureReason;
    QString debugDescription;
    QList<Node> underlying;
    QList<std::pair<QString, Node>> partialItems; // (item name, its error)
};

// The tree of a mirror error: the fault, and the computer whose journal it is in as its item.
Node nodeOf(const SyncError& error);

// "[domain code]" inside the summary's brackets.
QString label(const Node& node);
// One line, at most 500 characters and "…".
QString singleLineExcerpt(const QString& text);
QString summary(const Node& node);
QString report(const Node& node);

// The cloud folder whose path the scrubbing hides (set when the mirror starts).
void setCloudFolder(const QString& path);
QString scrubDiagnosticText(const QString& text);

} // namespace CloudErrorReport
