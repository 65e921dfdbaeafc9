/*
 * Serves the shell in two stages: a search replies with identifiers and leaves their summaries in
 * a store, and the request for metas is then answered from that store, or from the index when a
 * summary is absent. The three query slots hand their work to a pool thread with a copy of the
 * source and a shared pointer to the store, so the work needs nothing of the provider object
 * itself. Activating a result and launching a search run directly in the slot, through the
 * source's callbacks.
 */
#include "Search/GnomeShellSearchProvider.h"

#include "Search/DesktopSearchProviders.h"
#include "Search/SearchIndex.h"

#include <QDBusMetaType>
#include <QDBusMessage>
#include <QHash>

#include <mutex>

// Jobs of different calls may overlap on the pool, so the lock guards every use of the hash. It
// holds the summaries of one search at a time.
struct GnomeShellSearchProvider::RecentSummaries {
    std::mutex lock;
    QHash<QString, SearchableItem> byIdentifier;

    // Reads and keeps the summaries of the results.
    void remember(const QString& indexPath, const QStringList& identifiers)
    {
        // Read before the lock is taken, so a slow index does not hold up a take() on another
        // thread.
        auto items = SearchIndex::summaries(indexPath, identifiers);
        std::lock_guard guard(lock);
        // Emptied even when the read failed: take() then misses and goes to the index itself.
        byIdentifier.clear();
        if (items)
            for (SearchableItem& item : *items)
                byIdentifier.insert(item.identifier, std::move(item));
    }
    // The summaries asked for, in that order, read again when some is not kept.
    QList<SearchableItem> take(const QString& indexPath, const QStringList& identifiers)
    {
        {
            std::lock_guard guard(lock);
            QList<SearchableItem> kept;
            for (const QString& identifier : identifiers) {
                const auto it = byIdentifier.constFind(identifier);
                // One absent identifier is enough to give up on the store: with three asked for
                // and the second absent, kept ends with one entry, the sizes differ and all three
                // are read again.
                if (it == byIdentifier.cend())
                    break;
                kept.append(*it);
            }
            if (kept.size() == identifiers.size())
                return kept;
        }
        auto items = SearchIndex::summaries(indexPath, identifiers);
        return items ? *items : QList<SearchableItem>();
    }
};

GnomeShellSearchProvider::GnomeShellSearchProvider(DesktopSearchSource source, QObject* parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_recent(std::make_shared<RecentSummaries>())
{
    // QtDBus can marshal the return type of GetResultMetas only once it is registered.
    qDBusRegisterMetaType<QList<QVariantMap>>();
}

QStringList GnomeShellSearchProvider::GetInitialResultSet(const QStringList& terms)
{
    // Set before the slot returns, otherwise QtDBus would send the empty list below as the answer.
    setDelayedReply(true);
    DesktopSearchProviders::replyLater(connection(), message(), [source = m_source, recent = m_recent, terms] {
        const QStringList found = source.search(terms);
        recent->remember(source.indexPath, found);
        return QVariant(found);
    });
    return {};
}

QStringList GnomeShellSearchProvider::GetSubsearchResultSet(const QStringList& previousResults, const QStringList& terms)
{
    // The narrower search is answered anew (the index is quick), kept to the earlier results.
    setDelayedReply(true);
    DesktopSearchProviders::replyLater(connection(), message(), [source = m_source, recent = m_recent, previousResults, terms] {
        QStringList found = source.search(terms);
        const QSet<QString> earlier(previousResults.cbegin(), previousResults.cend());
        // The order is that of the new search: found a, b, c with earlier c, a leaves a, c.
        found.removeIf([&earlier](const QString& identifier) { return !earlier.contains(identifier); });
        recent->remember(source.indexPath, found);
        return QVariant(found);
    });
    return {};
}

QList<QVariantMap> GnomeShellSearchProvider::GetResultMetas(const QStringList& identifiers)
{
    setDelayedReply(true);
    DesktopSearchProviders::replyLater(connection(), message(), [source = m_source, recent = m_recent, identifiers] {
        QList<QVariantMap> metas;
        // A request longer than resultLimit is cut to its first identifiers.
        const QList<SearchableItem> items = recent->take(source.indexPath, identifiers.mid(0, source.resultLimit));
        {
            for (const SearchableItem& item : items) {
                // The description tells apart objects of one name (a format, a folder).
                QVariantMap meta{{QStringLiteral("id"), item.identifier},
                                 {QStringLiteral("name"), item.title},
                                 {QStringLiteral("gicon"), QStringLiteral("ovrane")}};
                if (const QString description = source.descriptionOf(item); !description.isEmpty())
                    meta.insert(QStringLiteral("description"), description);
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
