#include "Search/KRunnerRunner.h"

#include "Search/DesktopSearchProviders.h"
#include "Search/SearchIndex.h"

#include <QDBusMetaType>
#include <QDBusMessage>

namespace {

// The runner's match types: an exact match ranks above a possible one.
constexpr int exactMatch = 100;
constexpr int possibleMatch = 30;

} // namespace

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
    return {};
}

QList<KRunnerMatch> KRunnerRunner::Match(const QString& query)
{
    setDelayedReply(true);
    DesktopSearchProviders::replyLater(connection(), message(), [source = m_source, query] {
        QList<KRunnerMatch> matches;
        const QStringList identifiers = source.search(query.split(QLatin1Char(' '), Qt::SkipEmptyParts));
        auto items = SearchIndex::summaries(source.indexPath, identifiers);
        if (items) {
            const QString wanted = query.trimmed();
            for (qsizetype i = 0; i < items->size(); ++i) {
                const SearchableItem& item = items->at(i);
                const bool exact = item.title.compare(wanted, Qt::CaseInsensitive) == 0;
                QVariantMap properties;
                if (item.contentDescription)
                    properties.insert(QStringLiteral("subtext"), *item.contentDescription);
                properties.insert(QStringLiteral("urls"), QStringList{QStringLiteral("ovrane://object/") + item.identifier});
                matches.append({item.identifier, item.title, QStringLiteral("ovrane"), exact ? exactMatch : possibleMatch,
                                exact ? 1.0 : 0.7 - 0.5 * double(i) / double(items->size()), properties});
            }
        }
        return QVariant::fromValue(matches);
    });
    return {};
}

void KRunnerRunner::Run(const QString& matchId, const QString&)
{
    if (m_source.open)
        m_source.open(matchId);
}
