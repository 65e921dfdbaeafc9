// The desktop search providers on a private session bus, called as GNOME Shell and KRunner
// call them.
#include "Search/DesktopSearchProviders.h"
#include "Search/KRunnerRunner.h"
#include "Search/SearchIndex.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QTemporaryDir>

#include "PrivateBus.h"

#include <gtest/gtest.h>

namespace {

// Makes an item in the domain that every source below searches. The title is read as UTF-8 so that
// accented letters survive, while the identifier is plain Latin-1.
SearchableItem item(const char* identifier, const char* title, std::optional<QString> notes, QStringList keywords)
{
    return {QLatin1String(identifier), QStringLiteral("ovrane.objects"), QString::fromUtf8(title), std::move(notes), std::move(keywords)};
}

// Sends one call from the shell connection to the providers' service name and returns the reply. A
// failed call comes back as an error message rather than an exception, so callers check the type
// before they trust the arguments.
QDBusMessage call(QDBusConnection& shell, const char* path, const char* interface, const char* method, const QVariantList& arguments,
                  int timeoutMilliseconds = 5000)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(DesktopSearchProviders::serviceName), QLatin1String(path),
                                                          QLatin1String(interface), QLatin1String(method));
    message.setArguments(arguments);
    // The providers live on this thread: the call waits with the event loop running.
    return shell.call(message, QDBus::BlockWithGui, timeoutMilliseconds);
}

} // namespace

// Fills an index file, registers the providers on one connection and calls them from a second one.
// It follows a search through both desktop interfaces, from matching to the callbacks that open a
// result.
TEST(DesktopSearchProviders, AnswerGnomeShellAndKRunnerFromTheIndexAndOpenResults)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("index.sqlite"));
    {
        // The index lives only in this block, so the handle that wrote the file is gone before the
        // providers are asked to read it by its path.
        auto index = SearchIndex::open(path);
        ASSERT_TRUE(index);
        // A and B share a keyword and "M3" in the title, so one search finds both while a term
        // such as "vis" tells them apart. C matches neither, and its null keyword checks that such
        // an entry can be indexed.
        ASSERT_TRUE((*index)->index({item("A", "Vis M3", QStringLiteral("Tête fraisée"), {QStringLiteral("STL"), QStringLiteral("Quincaillerie")}),
                                     item("B", "Écrou M3", std::nullopt, {QStringLiteral("3MF"), QStringLiteral("Quincaillerie")}),
                                     item("C", "Vase", std::nullopt, {QStringLiteral("OBJ"), QString()})}));
    }
    // The callbacks below hold references to these two lists, so they are declared before the
    // source and outlive it.
    QStringList opened;
    QStringList launched;
    // 50 is the most results a search may give. The last member is left empty here, and the
    // descriptions checked below are then the items' notes.
    DesktopSearchSource source{path, QStringLiteral("ovrane.objects"), 50,
                               [&opened](const QString& identifier) { opened.append(identifier); },
                               [&launched](const QString& query) { launched.append(query); }, {}};
    QDBusConnection application = QDBusConnection::connectToBus(bus.address, QStringLiteral("application"));
    ASSERT_TRUE(application.isConnected());
    QObject owner;
    ASSERT_TRUE(DesktopSearchProviders::registerOn(application, source, &owner));
    // A second connection of its own, so that the calls pass over the bus as they would from
    // another process.
    QDBusConnection shell = QDBusConnection::connectToBus(bus.address, QStringLiteral("shell"));
    ASSERT_TRUE(shell.isConnected());

    // GNOME Shell: every term must match (a keyword ignoring accents), then the titles.
    const char* gnome = "org.gnome.Shell.SearchProvider2";
    const char* gnomePath = DesktopSearchProviders::gnomeObjectPath;
    QDBusMessage initial = call(shell, gnomePath, gnome, "GetInitialResultSet", {QStringList{QStringLiteral("quincaillerie"), QStringLiteral("m3")}});
    ASSERT_EQ(initial.type(), QDBusMessage::ReplyMessage) << initial.errorMessage().toStdString();
    QStringList results = initial.arguments().first().toStringList();
    // Sorted because this check is about which items match, not their order.
    results.sort();
    EXPECT_EQ(results, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    // Narrows the earlier results: of A and B, only A has "vis" in its title.
    QDBusMessage narrower = call(shell, gnomePath, gnome, "GetSubsearchResultSet", {results, QStringList{QStringLiteral("vis")}});
    EXPECT_EQ(narrower.arguments().first().toStringList(), QStringList{QStringLiteral("A")});
    // "gone" is not in the index. It is left out of the answer, which holds one entry for two
    // identifiers, and does not turn the call into an error.
    QDBusMessage metas = call(shell, gnomePath, gnome, "GetResultMetas", {QStringList{QStringLiteral("A"), QStringLiteral("gone")}});
    ASSERT_EQ(metas.type(), QDBusMessage::ReplyMessage) << metas.errorMessage().toStdString();
    // An array of string-to-variant maps. D-Bus callers decode by signature, so a reply with the
    // right values in another shape would be unusable to them.
    EXPECT_EQ(metas.signature(), QStringLiteral("aa{sv}"));
    const auto metaList = qdbus_cast<QList<QVariantMap>>(metas.arguments().first());
    ASSERT_EQ(metaList.size(), 1);
    EXPECT_EQ(metaList.first().value(QStringLiteral("name")).toString(), QStringLiteral("Vis M3"));
    EXPECT_EQ(metaList.first().value(QStringLiteral("description")).toString(), QStringLiteral("Tête fraisée"));
    EXPECT_EQ(call(shell, gnomePath, gnome, "GetInitialResultSet", {QStringList{QStringLiteral("\"'%_\\")}}).arguments().first().toStringList(),
              QStringList());
    // The timestamp is written 0u because D-Bus tells signed from unsigned integers, and the
    // interface takes an unsigned one.
    call(shell, gnomePath, gnome, "ActivateResult", {QStringLiteral("B"), QStringList{QStringLiteral("écrou")}, 0u});
    call(shell, gnomePath, gnome, "LaunchSearch", {QStringList{QStringLiteral("vis"), QStringLiteral("m3")}, 0u});
    // The calls return only once answered, so both callbacks have run by now.
    EXPECT_EQ(opened, QStringList{QStringLiteral("B")});
    // The terms reach the callback as one query, joined by a space.
    EXPECT_EQ(launched, QStringList{QStringLiteral("vis m3")});

    // KRunner: matches with their type and relevance, an exact title first; running one opens it.
    const char* krunner = "org.kde.krunner1";
    const char* krunnerPath = DesktopSearchProviders::krunnerObjectPath;
    QDBusMessage match = call(shell, krunnerPath, krunner, "Match", {QStringLiteral("vase")});
    ASSERT_EQ(match.type(), QDBusMessage::ReplyMessage) << match.errorMessage().toStdString();
    // Each match is three strings, an integer type, a double relevance and a map of properties, in
    // that order.
    EXPECT_EQ(match.signature(), QStringLiteral("a(sssida{sv})"));
    const auto matches = qdbus_cast<QList<KRunnerMatch>>(match.arguments().first());
    ASSERT_EQ(matches.size(), 1);
    EXPECT_EQ(matches.first().id, QStringLiteral("C"));
    EXPECT_EQ(matches.first().text, QStringLiteral("Vase"));
    // 100 marks an exact title. "vase" earns it against "Vase", so case does not count.
    EXPECT_EQ(matches.first().type, 100);
    EXPECT_EQ(matches.first().properties.value(QStringLiteral("urls")).toStringList(), QStringList{QStringLiteral("ovrane://object/C")});
    QDBusMessage actions = call(shell, krunnerPath, krunner, "Actions", {});
    EXPECT_EQ(actions.signature(), QStringLiteral("a(sss)"));
    // The empty second argument names no particular action, so the match is simply opened.
    call(shell, krunnerPath, krunner, "Run", {QStringLiteral("C"), QString()});
    EXPECT_EQ(opened, (QStringList{QStringLiteral("B"), QStringLiteral("C")}));
}

// Two items whose titles differ only in case compete with more partial matches than a search may
// return. They must come first in both interfaces, and their descriptions must tell them apart.
TEST(DesktopSearchProviders, ResultsOfOneNameToldApartAndTheExactTitleFirst)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("index.sqlite"));
    {
        // More matches than the providers give, the exact title indexed last.
        QList<SearchableItem> items;
        // These 60 titles contain "cube" without being equal to it, and alone exceed the limit of
        // 50. The byte arrays are temporaries that last until the end of the statement, long
        // enough for item to copy their text.
        for (int i = 0; i < 60; ++i)
            items.append(item(QByteArray("other" + QByteArray::number(i)).constData(), QByteArray("Support de cube " + QByteArray::number(i)).constData(),
                              std::nullopt, {QStringLiteral("STL"), QStringLiteral("Supports")}));
        // Indexed after the 60 others, so cutting the list at 50 in index order, before ranking,
        // would lose both exact titles.
        items.append(item("obj", "cube", std::nullopt, {QStringLiteral("OBJ"), QStringLiteral("Formes")}));
        items.append(item("glb", "Cube", std::nullopt, {QStringLiteral("glTF binaire"), QStringLiteral("Formes")}));
        auto index = SearchIndex::open(path);
        ASSERT_TRUE(index);
        ASSERT_TRUE((*index)->index(items));
    }
    // Nothing is opened or launched here, so both callbacks are empty. The last member builds each
    // description from the keywords, as these items have no notes.
    DesktopSearchSource source{path, QStringLiteral("ovrane.objects"), 50, {}, {},
                               [](const SearchableItem& found) { return found.keywords.join(QStringLiteral(" · ")); }};
    QDBusConnection application = QDBusConnection::connectToBus(bus.address, QStringLiteral("application"));
    QObject owner;
    ASSERT_TRUE(DesktopSearchProviders::registerOn(application, source, &owner));
    QDBusConnection shell = QDBusConnection::connectToBus(bus.address, QStringLiteral("shell"));

    const char* gnome = "org.gnome.Shell.SearchProvider2";
    const QStringList results = call(shell, DesktopSearchProviders::gnomeObjectPath, gnome, "GetInitialResultSet",
                                     {QStringList{QStringLiteral("cube")}}).arguments().first().toStringList();
    // 62 items match, and the limit cuts them to 50.
    ASSERT_EQ(results.size(), 50);
    EXPECT_EQ(results.mid(0, 2), (QStringList{QStringLiteral("obj"), QStringLiteral("glb")}));
    const auto metas = qdbus_cast<QList<QVariantMap>>(
        call(shell, DesktopSearchProviders::gnomeObjectPath, gnome, "GetResultMetas", {results.mid(0, 2)}).arguments().first());
    // The entries come back in the order of the identifiers asked for, which the next two checks
    // depend on.
    ASSERT_EQ(metas.size(), 2);
    EXPECT_EQ(metas[0].value(QStringLiteral("description")).toString(), QStringLiteral("OBJ · Formes"));
    EXPECT_EQ(metas[1].value(QStringLiteral("description")).toString(), QStringLiteral("glTF binaire · Formes"));

    // KRunner: both exact titles lead, as exact matches of the highest relevance.
    const auto matches = qdbus_cast<QList<KRunnerMatch>>(
        call(shell, DesktopSearchProviders::krunnerObjectPath, "org.kde.krunner1", "Match", {QStringLiteral("Cube")}).arguments().first());
    ASSERT_EQ(matches.size(), 50);
    // The query is "Cube", yet the item titled "cube" still leads: both count as exact, and they
    // stay in the order they were indexed.
    EXPECT_EQ(matches[0].id, QStringLiteral("obj"));
    EXPECT_EQ(matches[1].id, QStringLiteral("glb"));
    EXPECT_EQ(matches[0].type, 100);
    // The third match is the first partial one, with the lower type 30.
    EXPECT_EQ(matches[2].type, 30);
    // Starts at 1 to compare each match with the one before it. Equal relevance is allowed, since
    // many titles match equally well.
    for (qsizetype i = 1; i < matches.size(); ++i)
        EXPECT_LE(matches[i].relevance, matches[i - 1].relevance) << i;
    // KRunner gets the same description as GNOME Shell, under the property "subtext".
    EXPECT_EQ(matches[1].properties.value(QStringLiteral("subtext")).toString(), QStringLiteral("glTF binaire · Formes"));
}

// Sends searches far too large to be worth running and expects an ordinary, empty reply to each. A
// normal search at the end shows that the provider still works afterwards.
TEST(DesktopSearchProviders, ASearchBeyondItsBoundsIsAnsweredAtOnceWithNothing)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("index.sqlite"));
    {
        auto index = SearchIndex::open(path);
        ASSERT_TRUE(index);
        ASSERT_TRUE((*index)->index({item("A", "Écrou", std::nullopt, {QStringLiteral("STL")})}));
    }
    DesktopSearchSource source{path, QStringLiteral("ovrane.objects"), 50, {}, {}, {}};
    QDBusConnection application = QDBusConnection::connectToBus(bus.address, QStringLiteral("application"));
    QObject owner;
    ASSERT_TRUE(DesktopSearchProviders::registerOn(application, source, &owner));
    QDBusConnection shell = QDBusConnection::connectToBus(bus.address, QStringLiteral("shell"));

    // A term of 16 MB of accented letters, and fifty terms: refused, answered at once (the
    // time allowed is for carrying 16 MB over a busy bus, not for searching).
    const QString huge(8 * 1024 * 1024, QChar(0x00E9));
    // Each of these terms is only 200 letters long, so it is their number, or their 10,000 letters
    // together, that goes beyond the bounds.
    QStringList many;
    for (int i = 0; i < 50; ++i)
        many.append(QString(200, QChar(0x00E9)));
    const char* gnome = "org.gnome.Shell.SearchProvider2";
    for (const QStringList& terms : {QStringList{huge}, many}) {
        const QDBusMessage answer = call(shell, DesktopSearchProviders::gnomeObjectPath, gnome, "GetInitialResultSet", {terms}, 60000);
        // A refusal is a normal reply with an empty list, not a D-Bus error.
        ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
        EXPECT_TRUE(answer.arguments().first().toStringList().isEmpty());
    }
    // KRunner sends its query as one string, so only the single huge term applies here.
    const QDBusMessage match = call(shell, DesktopSearchProviders::krunnerObjectPath, "org.kde.krunner1", "Match", {huge}, 60000);
    ASSERT_EQ(match.type(), QDBusMessage::ReplyMessage) << match.errorMessage().toStdString();
    EXPECT_TRUE(qdbus_cast<QList<KRunnerMatch>>(match.arguments().first()).isEmpty());
    // Within the bounds the same provider still answers.
    EXPECT_EQ(call(shell, DesktopSearchProviders::gnomeObjectPath, gnome, "GetInitialResultSet",
                   {QStringList{QStringLiteral("écrou"), QStringLiteral("stl")}}).arguments().first().toStringList(),
              QStringList{QStringLiteral("A")});
}
