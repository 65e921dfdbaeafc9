/*
 * Turns a synchronisation error into a tree of nodes and writes that tree as text, on one line
 * with summary or as indented lines with report. Both group the errors attached to single items by
 * domain and code, and both end in scrubDiagnosticText, which can also be called directly. The
 * cloud folder's path is shared state: setCloudFolder stores it under a mutex, and only texts
 * scrubbed after that call take it into account.
 */
#include "Sync/CloudErrorReport.h"

#include "Logging/DiagnosticScrub.h"
#include "Resources/CoreResources.h"
#include "Store/OvraneDataController.h"

#include <QMutex>
#include <QRegularExpression>

#include <algorithm>

namespace {

QMutex folderMutex;
// Hands out a reference to the shared string, so folderMutex must be held from the call until the
// string has been read or replaced.
QString& cloudFolder()
{
    static QString folder;
    return folder;
}

// example points into the list that was grouped and owns nothing, so a group must not outlive that
// list.
struct Group {
    int count = 0;
    const CloudErrorReport::Node* example = nullptr;
    QString exampleName;
};

QList<Group> groupPartialErrors(const QList<std::pair<QString, CloudErrorReport::Node>>& items)
{
    QList<Group> groups;
    QList<QString> keys;
    // Bound by reference: a copy would die at the end of each turn and leave example dangling.
    for (const auto& [name, node] : items) {
        const QString key = node.domain + QLatin1Char('#') + QString::number(node.code);
        qsizetype at = keys.indexOf(key);
        if (at < 0) {
            keys.append(key);
            groups.append(Group{0, &node, name});
            at = groups.size() - 1;
        }
        Group& group = groups[at];
        ++group.count;
        // The smallest name becomes the example, so the text does not depend on the order of the
        // items.
        if (name < group.exampleName) {
            group.example = &node;
            group.exampleName = name;
        }
    }
    // keys and groups share their positions until here, so sorting must wait for the end of the
    // loop. Items B and A with code 7 and C with code 9, all of one domain, give 2 for code 7 with
    // example A, then 1 for code 9. Domain and code settle equal counts, so the order is the same
    // each time.
    std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        if (a.count != b.count)
            return a.count > b.count;
        if (a.example->domain != b.example->domain)
            return a.example->domain < b.example->domain;
        return a.example->code < b.example->code;
    });
    return groups;
}

const CloudErrorReport::Node* findPartialItems(const CloudErrorReport::Node& node, int depth)
{
    if (!node.partialItems.isEmpty())
        return &node;
    // Tested after the node's own items, so from depth 0 the search still looks at nodes of depth
    // 3 but not below them.
    if (depth > 2)
        return nullptr;
    for (const CloudErrorReport::Node& under : node.underlying)
        if (const CloudErrorReport::Node* found = findPartialItems(under, depth + 1))
            return found;
    return nullptr;
}

void writeNode(const CloudErrorReport::Node& node, int depth, const QString& indent, QStringList& lines)
{
    using namespace CloudErrorReport;
    const QString inner = indent + QStringLiteral("  ");
    lines.append(indent + QLatin1Char('[') + label(node) + QStringLiteral("] ") + singleLineExcerpt(node.description));
    if (!node.debugDescription.isEmpty())
        lines.append(inner + CoreResources::text("Détail : ") + singleLineExcerpt(node.debugDescription));
    if (!node.failureReason.isEmpty())
        lines.append(inner + CoreResources::text("Raison : ") + singleLineExcerpt(node.failureReason));
    if (!node.partialItems.isEmpty()) {
        const QList<Group> groups = groupPartialErrors(node.partialItems);
        lines.append(inner + CoreResources::text("Ordinateurs concernés : %1, sortes d'erreur : %2").arg(node.partialItems.size()).arg(groups.size()));
        for (const Group& group : groups) {
            lines.append(inner + QStringLiteral("  \u2022 ") + QString::number(group.count) + QStringLiteral(" \u00D7 [") + label(*group.example)
                         + QStringLiteral("] \u2014 ") + CoreResources::text("p. ex. ") + group.exampleName);
            // Depth 2 may still open a node at depth 3; there the groups keep their line and the
            // causes are listed by label only, which bounds the report.
            if (depth <= 2)
                writeNode(*group.example, depth + 1, inner + QStringLiteral("    "), lines);
        }
    }
    if (!node.underlying.isEmpty()) {
        if (depth > 2) {
            QStringList labels;
            for (const Node& under : node.underlying)
                labels.append(label(under));
            lines.append(inner + CoreResources::text("Cause : ") + labels.join(QStringLiteral(", ")) + QStringLiteral(" (\u2026)"));
        } else {
            for (const Node& under : node.underlying) {
                lines.append(inner + CoreResources::text("Cause :"));
                writeNode(under, depth + 1, inner + QStringLiteral("  "), lines);
            }
        }
    }
}

} // namespace

namespace CloudErrorReport {

Node nodeOf(const SyncError& error)
{
    Node top;
    top.domain = QString::fromLatin1(SyncError::domain);
    top.code = error.code();
    // The detail is cleared on a copy so that the description is made without it; it goes into
    // failureReason instead.
    SyncError plain = error;
    plain.detail.clear();
    top.description = plain.description();
    top.failureReason = error.detail;
    if (!error.device.isEmpty()) {
        // Copied before anything is added to top's partial items, so the item holds none itself;
        // its reason is cleared to keep the detail from being printed twice.
        Node item = top;
        item.failureReason.clear();
        top.partialItems.append({error.device, item});
    }
    return top;
}

QString label(const Node& node) { return node.domain + QLatin1Char(' ') + QString::number(node.code); }

QString singleLineExcerpt(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("[\\x{000A}\\x{000B}\\x{000C}\\x{000D}\\x{0085}\\x{2028}\\x{2029}]"));
    QString line = text.split(breaks, Qt::SkipEmptyParts).join(QLatin1Char(' '));
    qsizetype start = 0;
    while (start < line.size() && line.at(start).category() == QChar::Separator_Space)
        ++start;
    qsizetype end = line.size();
    while (end > start && (line.at(end - 1).category() == QChar::Separator_Space || line.at(end - 1) == QLatin1Char('\t')))
        --end;
    while (start < end && line.at(start) == QLatin1Char('\t'))
        ++start;
    line = line.mid(start, end - start);
    if (line.size() > 500)
        line = line.left(500) + QStringLiteral("\u2026");
    return line;
}

QString summary(const Node& node)
{
    QString line = QLatin1Char('[') + label(node) + QStringLiteral("] ") + singleLineExcerpt(node.description);
    if (const Node* holder = findPartialItems(node, 0)) {
        const QList<Group> groups = groupPartialErrors(holder->partialItems);
        QStringList pieces;
        for (qsizetype i = 0; i < std::min<qsizetype>(3, groups.size()); ++i)
            pieces.append(QStringLiteral("%1 \u00D7 [%2]").arg(groups[i].count).arg(label(*groups[i].example)));
        line += QStringLiteral(" \u2014 ") + pieces.join(QStringLiteral(", "));
        if (groups.size() > 3)
            line += QStringLiteral(", \u2026");
    } else {
        // Without partial items the line names the first cause of the first cause, at most three
        // steps down; with no cause, deepest stays on node itself and no arrow is added.
        const Node* deepest = &node;
        for (int i = 0; i < 3 && !deepest->underlying.isEmpty(); ++i)
            deepest = &deepest->underlying.first();
        if (deepest != &node)
            line += QStringLiteral(" \u2190 [") + label(*deepest) + QLatin1Char(']');
    }
    return scrubDiagnosticText(line);
}

QString report(const Node& node)
{
    QStringList lines;
    writeNode(node, 0, QString(), lines);
    return scrubDiagnosticText(lines.join(QLatin1Char('\n')));
}

void setCloudFolder(const QString& path)
{
    const QMutexLocker lock(&folderMutex);
    cloudFolder() = path;
}

QString scrubDiagnosticText(const QString& text)
{
    // The path is copied under the lock and the scrub runs after its release, so a long text does
    // not hold up setCloudFolder.
    QString folder;
    {
        const QMutexLocker lock(&folderMutex);
        folder = cloudFolder();
    }
    return DiagnosticScrub::scrub(text, {{QString::fromLatin1(OvraneDataController::cloudContainerIdentifier), QStringLiteral("[conteneur]")},
                                         {folder, QStringLiteral("[dossier cloud]")}});
}

} // namespace CloudErrorReport
