#include "Search/GnomeShellSearchProvider.h"

#include "Search/DesktopSearchProviders.h"
#include "Search/SearchIndex.h"

#include <QDBusMetaType>
#include <QDBusMessage>

GnomeShellSearchProvider::GnomeShellSearchProvider(DesktopSearchSource source, QObject* parent)
    : QObject(parent)
    , m_source(std::move(source))
{
    qDBusRegisterMetaType<QList<QVariantMap>>();
}

QStringList GnomeShellSearchProvider::GetInitialResultSet(const QStringList& terms)
{
    setDelayedReply(true);
    DesktopSearchProviders::replyLater(connection(), message(), [source = m_source, terms] { return QVariant(source.search(terms)); });
    return {};
}

QStringList GnomeShellSearchProvider::GetSubsearchResultSet(const QStringList& previousResults, const QStringList& terms)
{
    // The narrower search is answered anew (the index is quick), kept to the earlier results.
    setDelayedReply(true);
    DesktopSearchProviders::replyLater(connection(), message(), [source = m_source, previousResults, terms] {
        QStringList found = source.search(terms);
        const QSet<QString> earlier(previousResults.cbegin(), previousResults.cend());
        found.removeIf([&earlier](const QString& identifier) { return !earlier.contains(identifier); });
        return QVariant(found);
    });
    return {};
}

QList<QVariantMap> GnomeShellSearchProvider::GetResultMetas(const QStringList& identifiers)
{
    setDelayedReply(true);
    DesktopSearchProviders::replyLater(connection(), message(), [source = m_source, identifiers] {
        QList<QVariantMap> metas;
        auto items = SearchIndex::summaries(source.indexPath, identifiers.mid(0, source.resultLimit));
        if (items) {
            for (const SearchableItem& item : std::as_const(*items)) {
                QVariantMap meta{{QStringLiteral("id"), item.identifier},
                                 {QStringLiteral("name"), item.title},
                                 {QStringLiteral("gicon"), QStringLiteral("ovrane")}};
                if (item.contentDescription)
                    meta.insert(QStringLiteral("description"), *item.contentDescription);
                metas.append(meta);
            }
        }
        return QVariant::fromValue(metas);
    });
    return {};
}

void GnomeShellSearchProvider::ActivateResult(const QString& identifier, const QStringList&, uint)
{
    if (m_source.open)
        m_source.open(identifier);
}

void GnomeShellSearchProvider::LaunchSearch(const QStringList& terms, uint)
{
    if (m_source.launchSearch)
        m_source.launchSearch(terms.join(QLatin1Char(' ')));
}
