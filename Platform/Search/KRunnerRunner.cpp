/*
 * Answers a typed query with ranked matches. On a pool thread, Match bounds the words, gets
 * identifiers from the source, reads their summaries and builds one match per item; the list
 * becomes the delayed reply. The stream operators set the layout of the two structures on the bus,
 * and registerTypes makes them known to QtDBus before a call carries them. Run takes a match's
 * identifier back to the application.
 */
#include "Search/KRunnerRunner.h"

#include "Search/DesktopSearchProviders.h"
#include "Search/SearchIndex.h"
#include "Search/SearchTerms.h"
#include "Text/TextFolding.h"

#include <QDBusMetaType>
#include <QDBusMessage>

namespace {

// The runner's match types: an exact match ranks above a possible one.
constexpr int exactMatch = 100;
constexpr int possibleMatch = 30;

} // namespace

// The order of the fields here is their order on the bus, so this operator and the reading one
// below must change together.
QDBusArgument& operator<<(QDBusArgument& argument, const KRunnerMatch& match)
{
    argument.beginStructure();
    argument << match.id << match.text << match.iconName << match.type << match.relevance << match.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, KRunnerMatch& match)
{
    argument.beginStructure();
    argument >> match.id >> match.text >> match.iconName >> match.type >> match.relevance >> match.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const KRunnerAction& action)
{
    argument.beginStructure();
    argument << action.id << action.text << action.iconName;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, KRunnerAction& action)
{
    argument.beginStructure();
    argument >> action.id >> action.text >> action.iconName;
    argument.endStructure();
    return argument;
}

KRunnerRunner::KRunnerRunner(DesktopSearchSource source, QObject* parent)
    : QObject(parent)
    , m_source(std::move(source))
{
    registerTypes();
}

void KRunnerRunner::registerTypes()
{
    // A local static is initialised once, even with several threads arriving, so registerOn and
    // the constructor can both call this.
    static const bool registered = [] {
        qDBusRegisterMetaType<KRunnerMatch>();
        qDBusRegisterMetaType<QList<KRunnerMatch>>();
        qDBusRegisterMetaType<KRunnerAction>();
        qDBusRegisterMetaType<QList<KRunnerAction>>();
        return true;
    }();
    (void)registered;
}

QList<KRunnerAction> KRunnerRunner::Actions()
{
    // No actions are offered, which is why Run ignores its second argument.
    return {};
}

QList<KRunnerMatch> KRunnerRunner::Match(const QString& query)
{
    setDelayedReply(true);
    DesktopSearchProviders::replyLater(connection(), message(), [source = m_source, query] {
        QList<KRunnerMatch> matches;
        const std::optional<QStringList> terms = SearchTerms::boundedWords(query);
        // A refused query still gets a reply, an empty list, so the caller is not left waiting.
        if (!terms)
            return QVariant::fromValue(matches);
        // Ranked by the index: the title that is the words typed, then titles that begin with
        // them, then the others.
        const QStringList identifiers = source.search(*terms);
        auto items = SearchIndex::summaries(source.indexPath, identifiers);
        if (items) {
            // Title and query are both folded, so case does not affect the kind of match. Without
            // words this would be empty and begin every title, but the search has then returned no
            // identifiers.
            const QString wanted = TextFolding::caseFolded(terms->join(QLatin1Char(' ')));
            for (qsizetype i = 0; i < items->size(); ++i) {
                const SearchableItem& item = items->at(i);
                const QString title = TextFolding::caseFolded(item.title);
                const bool exact = title == wanted;
                const bool prefix = !exact && title.startsWith(wanted);
                QVariantMap properties;
                if (const QString description = source.descriptionOf(item); !description.isEmpty())
                    properties.insert(QStringLiteral("subtext"), description);
                properties.insert(QStringLiteral("urls"), QStringList{QStringLiteral("ovrane://object/") + item.identifier});
                // Within a kind, relevance falls with the index's order, so KRunner keeps it.
                const double position = double(i) / double(items->size());
                // Position stays below 1, so the kinds never overlap: exact lies above 0.9, prefix
                // above 0.7 up to 0.8, the others above 0.2 up to 0.6. For the sixth of ten items
                // position is 0.5, giving 0.95, 0.75 or 0.4.
                const double relevance = exact ? 1.0 - 0.1 * position : prefix ? 0.8 - 0.1 * position : 0.6 - 0.4 * position;
                matches.append({item.identifier, item.title, QStringLiteral("ovrane"), exact ? exactMatch : possibleMatch,
                                relevance, properties});
            }
        }
        return QVariant::fromValue(matches);
    });
    return {};
}

void KRunnerRunner::Run(const QString& matchId, const QString&)
{
    // The id is the item's identifier, as Match put it there, so it can be opened without a
    // lookup.
    if (m_source.open)
        m_source.open(matchId);
}
