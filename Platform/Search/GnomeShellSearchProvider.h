#pragma once

#include "Search/DesktopSearchSource.h"

#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QVariantMap>

#include <memory>

// The GNOME Shell search provider (org.gnome.Shell.SearchProvider2) over the search index:
// results and their titles come from a pool thread through delayed replies; activating a
// result opens the object.
class GnomeShellSearchProvider : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell.SearchProvider2")
public:
    explicit GnomeShellSearchProvider(DesktopSearchSource source, QObject* parent = nullptr);

public slots:
    QStringList GetInitialResultSet(const QStringList& terms);
    QStringList GetSubsearchResultSet(const QStringList& previousResults, const QStringList& terms);
    QList<QVariantMap> GetResultMetas(const QStringList& identifiers);
    void ActivateResult(const QString& identifier, const QStringList& terms, uint timestamp);
    void LaunchSearch(const QStringList& terms, uint timestamp);

private:
    // The titles of the last results, read with them: the shell asks for them right after.
    struct RecentSummaries;

    DesktopSearchSource m_source;
    std::shared_ptr<RecentSummaries> m_recent;
};
