#include "Search/SearchIndex.h"
#include "Text/TextFolding.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

SearchableItem item(const QString& id, const QString& title, std::optional<QString> notes = std::nullopt,
                    QStringList keywords = {})
{
    return {id, QStringLiteral("ovrane.objects"), title, std::move(notes), std::move(keywords)};
}

} // namespace

TEST(TextFolding, CaseAndDiacritics)
{
    EXPECT_EQ(TextFolding::folded(QStringLiteral("ÉGLISE Œuvre")), TextFolding::folded(QStringLiteral("eglise œuvre")));
    EXPECT_EQ(TextFolding::caseFolded(QStringLiteral("ÄRGER")), QStringLiteral("ärger"));
    EXPECT_NE(TextFolding::caseFolded(QStringLiteral("é")), TextFolding::caseFolded(QStringLiteral("e")));
    EXPECT_TRUE(TextFolding::containsIgnoringCaseAndDiacritics(QStringLiteral("Pièce détachée"), QStringLiteral("DETACH")));
    EXPECT_FALSE(TextFolding::containsIgnoringCaseAndDiacritics(QStringLiteral("Pièce"), QString()));
    // Canonically equivalent texts fold alike: a composed syllable and its letters, a
    // precomposed letter and its decomposed form; a character beyond the first plane is kept.
    EXPECT_EQ(TextFolding::folded(QStringLiteral("\uAC01")), TextFolding::folded(QStringLiteral("\u1100\u1161\u11A8")));
    EXPECT_EQ(TextFolding::folded(QStringLiteral("\u1E09")), QStringLiteral("c"));
    EXPECT_EQ(TextFolding::folded(QStringLiteral("Stra\u00DFe \U0001F600")), QStringLiteral("stra\u00DFe \U0001F600"));
    // Decompositions into characters beyond the first plane, each a surrogate pair, keep their
    // base: a Kaithi letter with a nukta, a half note (a head and a stem, a mark) and an eighth
    // note (a quarter note and a flag, the quarter note itself a head and a stem).
    EXPECT_EQ(TextFolding::folded(QStringLiteral("\U0001109A")), QStringLiteral("\U00011099"));
    EXPECT_EQ(TextFolding::folded(QStringLiteral("\U0001D15E")), QStringLiteral("\U0001D157"));
    EXPECT_EQ(TextFolding::folded(QStringLiteral("\U0001D160")), QStringLiteral("\U0001D158"));
}

TEST(TextFolding, LongTextsFoldInOnePass)
{
    // Half a million letters that decompose as they fold: the text of a hostile search.
    const qsizetype length = 512000;
    EXPECT_EQ(TextFolding::folded(QString(length, QChar(0x00C9))), QString(length, QLatin1Char('e')));
    EXPECT_EQ(TextFolding::caseFolded(QString(length, QChar(0x00C9))), QString(length, QChar(0x00E9)));
    QString pairs;
    for (qsizetype i = 0; i < length / 2; ++i)
        pairs += QStringLiteral("\U0001D400");
    EXPECT_EQ(TextFolding::caseFolded(pairs), pairs);
}

TEST(SearchIndex, MatchesTitleAndNotesIgnoringCaseAndKeywordsIgnoringAccentsToo)
{
    QTemporaryDir folder;
    auto index = SearchIndex::open(folder.filePath(QStringLiteral("index.sqlite")));
    ASSERT_TRUE(index) << index.error().description().toStdString();
    ASSERT_TRUE((*index)->index({item(QStringLiteral("a"), QStringLiteral("Vase Torsadé"), QStringLiteral("Imprimé en PETG"),
                                     {QStringLiteral("STL"), QStringLiteral("Décoration")}),
                                 item(QStringLiteral("b"), QStringLiteral("Support \"mural\" \\ 50%"), std::nullopt,
                                      {QStringLiteral("3MF"), QStringLiteral("")})}));
    struct Case {
        const char* query;
        QStringList found;
    } cases[] = {
        {"vase", {"a"}},               // title, any case
        {"TORSADÉ", {"a"}},            // title with its accent
        {"torsade", {}},               // the title does not ignore accents
        {"petg", {"a"}},               // notes, any case
        {"imprime", {}},               // nor do the notes
        {"decor", {"a"}},              // a keyword ignores case and accents
        {"DÉCO", {"a"}},
        {"stl3mf", {}},                // never across two keywords
        {"  \n vase \t", {"a"}},       // trimmed
        {" \n ", {}},                  // nothing to look for
        {"\"mural\"", {"b"}},          // quotes and backslashes are themselves
        {"\\ 50%", {"b"}},
        {"%", {"b"}},                  // no pattern characters
        {"_", {}},
        {"') OR 1=1 --", {}},
    };
    for (const Case& c : cases) {
        auto found = SearchIndex::search((*index)->path(), QString::fromUtf8(c.query));
        ASSERT_TRUE(found) << c.query;
        QStringList sorted = *found;
        sorted.sort();
        EXPECT_EQ(sorted, c.found) << c.query;
    }
}

TEST(SearchIndex, SeveralTermsMatchTogetherRankedByTheTitle)
{
    QTemporaryDir folder;
    auto index = SearchIndex::open(folder.filePath(QStringLiteral("index.sqlite")));
    ASSERT_TRUE(index);
    // The title that is the words typed comes first and one that begins with them next,
    // whenever they were indexed.
    ASSERT_TRUE((*index)->index({item(QStringLiteral("support"), QStringLiteral("Support de cube"), std::nullopt, {QStringLiteral("STL")}),
                                 item(QStringLiteral("petit"), QStringLiteral("Petit cube"), std::nullopt, {QStringLiteral("OBJ")}),
                                 item(QStringLiteral("holder"), QStringLiteral("Cube holder"), std::nullopt, {QStringLiteral("STL")}),
                                 item(QStringLiteral("cube"), QStringLiteral("cube"), std::nullopt, {QStringLiteral("glTF binaire")}),
                                 item(QStringLiteral("vis"), QStringLiteral("Vis M3"), QStringLiteral("cube"), {QStringLiteral("STL")})}));
    const QString path = (*index)->path();
    EXPECT_EQ(*SearchIndex::search(path, {QStringLiteral("CUBE")}, -1),
              (QStringList{QStringLiteral("cube"), QStringLiteral("holder"), QStringLiteral("support"), QStringLiteral("petit"),
                           QStringLiteral("vis")}));
    EXPECT_EQ(*SearchIndex::search(path, {QStringLiteral("cube")}, 2), (QStringList{QStringLiteral("cube"), QStringLiteral("holder")}));
    // Every term must match, each in the title, the notes or a keyword.
    EXPECT_EQ(*SearchIndex::search(path, {QStringLiteral(" cube "), QStringLiteral("stl"), QString()}, -1),
              (QStringList{QStringLiteral("support"), QStringLiteral("holder"), QStringLiteral("vis")}));
    EXPECT_EQ(*SearchIndex::search(path, {QStringLiteral("cube"), QStringLiteral("binaire")}, -1), QStringList{QStringLiteral("cube")});
    EXPECT_TRUE(SearchIndex::search(path, {QStringLiteral("cube"), QStringLiteral("ply")}, -1)->isEmpty());
    EXPECT_TRUE(SearchIndex::search(path, {QStringLiteral(" ")}, -1)->isEmpty());
    // Summaries carry the keywords with the title.
    const auto summaries = SearchIndex::summaries(path, {QStringLiteral("cube"), QStringLiteral("absent")});
    ASSERT_TRUE(summaries);
    ASSERT_EQ(summaries->size(), 1);
    EXPECT_EQ(summaries->first().keywords, QStringList{QStringLiteral("glTF binaire")});
}

TEST(SearchIndex, ReplacesRemovesListsAndSurvivesADamagedFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("index.sqlite"));
    {
        auto index = SearchIndex::open(path);
        ASSERT_TRUE(index);
        ASSERT_TRUE((*index)->index({item(QStringLiteral("a"), QStringLiteral("Ancien"), QStringLiteral("notes"),
                                          {QStringLiteral("STL"), QStringLiteral("x")})}));
        ASSERT_TRUE((*index)->index({item(QStringLiteral("a"), QStringLiteral("Nouveau"), std::nullopt, {QStringLiteral("OBJ")})}));
        const auto kept = (*index)->item(QStringLiteral("a"));
        ASSERT_TRUE(kept && kept->has_value());
        EXPECT_EQ(**kept, item(QStringLiteral("a"), QStringLiteral("Nouveau"), std::nullopt, {QStringLiteral("OBJ")}));
        EXPECT_TRUE(SearchIndex::search(path, QStringLiteral("ancien"))->isEmpty());
        EXPECT_TRUE(SearchIndex::search(path, QStringLiteral("stl"))->isEmpty());
        ASSERT_TRUE((*index)->index({item(QStringLiteral("b"), QStringLiteral("Autre"))}));
        EXPECT_EQ((*index)->identifiers(QStringLiteral("ovrane.objects"))->size(), 2);
        ASSERT_TRUE((*index)->remove({QStringLiteral("a"), QStringLiteral("absent")}));
        EXPECT_EQ(*(*index)->identifiers(QStringLiteral("ovrane.objects")), QStringList{QStringLiteral("b")});
    }
    // Items outlive the run.
    EXPECT_EQ(*SearchIndex::search(path, QStringLiteral("autre")), QStringList{QStringLiteral("b")});

    // A damaged file is replaced by an empty index, which can be filled again.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    auto reopened = SearchIndex::open(path);
    ASSERT_TRUE(reopened) << reopened.error().description().toStdString();
    EXPECT_TRUE((*reopened)->identifiers(QStringLiteral("ovrane.objects"))->isEmpty());
    EXPECT_TRUE((*reopened)->index({item(QStringLiteral("c"), QStringLiteral("Neuf"))}));
}

TEST(SearchIndex, IndexesOfEarlierLayoutsAreEmptiedAndServeAgain)
{
    // The first layout had no folded keywords, the second no digests.
    for (const char* layout : {"titleFolded TEXT NOT NULL, contentFolded TEXT); PRAGMA user_version = 1;",
                               "titleFolded TEXT NOT NULL, contentFolded TEXT, keywordsFolded TEXT NOT NULL DEFAULT ''); "
                               "PRAGMA user_version = 2;",
                               // The third kept keywords recomposed after folding.
                               "titleFolded TEXT NOT NULL, contentFolded TEXT, keywordsFolded TEXT NOT NULL DEFAULT '', digest BLOB); "
                               "PRAGMA user_version = 3;"}) {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("index.sqlite"));
        TestSupport::runSql(path, (QByteArray("CREATE TABLE keywords (id TEXT NOT NULL, position INTEGER NOT NULL, keyword TEXT NOT NULL, "
                                              "keywordFolded TEXT NOT NULL);"
                                              "CREATE TABLE items (id TEXT PRIMARY KEY, domain TEXT NOT NULL, title TEXT NOT NULL, content TEXT, ") +
                                   layout + "INSERT INTO items (id, domain, title, titleFolded) VALUES ('old', 'ovrane.objects', 'Ancien', 'ancien');")
                                      .constData());
        auto index = SearchIndex::open(path);
        ASSERT_TRUE(index) << layout;
        EXPECT_TRUE((*index)->identifiers(QStringLiteral("ovrane.objects"))->isEmpty()) << layout;
        ASSERT_TRUE((*index)->index({{QStringLiteral("n"), QStringLiteral("ovrane.objects"), QStringLiteral("Neuf"), std::nullopt,
                                      {QStringLiteral("Matériau\nspécial")}}}));
        EXPECT_EQ(*SearchIndex::search(path, QStringLiteral("materiau")), QStringList{QStringLiteral("n")});
        EXPECT_EQ(*SearchIndex::search(path, QStringLiteral("special")), QStringList{QStringLiteral("n")});
        EXPECT_EQ((*index)->digests(QStringLiteral("ovrane.objects"))->size(), 1);
    }
}

// Opening an index of the current layout writes nothing: the file stays byte for byte as the
// last run left it (the layout's version in its first page included).
TEST(SearchIndex, ReopeningAnIndexOfTheCurrentLayoutLeavesItsFileAsItWas)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("index.sqlite"));
    {
        auto index = SearchIndex::open(path);
        ASSERT_TRUE(index);
        ASSERT_TRUE((*index)->index({item(QStringLiteral("a"), QStringLiteral("Vase"))}));
    }
    const QByteArray before = TestSupport::readFile(path);
    ASSERT_FALSE(before.isEmpty());
    for (int run = 0; run < 2; ++run) {
        auto index = SearchIndex::open(path);
        ASSERT_TRUE(index);
        EXPECT_EQ((*index)->identifiers(QStringLiteral("ovrane.objects"))->size(), 1);
    }
    EXPECT_TRUE(TestSupport::readFile(path) == before);
}

TEST(SearchIndex, KeepsADigestOfEachEntryThatFollowsEveryPartOfIt)
{
    const SearchableItem base = item(QStringLiteral("a"), QStringLiteral("Vase"), QStringLiteral("notes"), {QStringLiteral("STL"), QStringLiteral("x")});
    // The digest is fixed, never seeded per process: this value holds in every run.
    const QByteArray fixed = SearchIndex::digest(item(QStringLiteral("id"), QStringLiteral("t")));
    EXPECT_EQ(fixed.size(), 32);
    EXPECT_EQ(fixed.toHex(), QByteArrayLiteral("f48e07193101c08c86ad91f863490cd1c9c683d1401977ab11c63e43ca5bc09a"));
    // Any change of what the entry holds changes it, bounds between values included.
    const SearchableItem variants[] = {
        item(QStringLiteral("b"), QStringLiteral("Vase"), QStringLiteral("notes"), {QStringLiteral("STL"), QStringLiteral("x")}),
        {QStringLiteral("a"), QStringLiteral("other"), QStringLiteral("Vase"), QStringLiteral("notes"), {QStringLiteral("STL"), QStringLiteral("x")}},
        item(QStringLiteral("a"), QStringLiteral("Vasé"), QStringLiteral("notes"), {QStringLiteral("STL"), QStringLiteral("x")}),
        item(QStringLiteral("a"), QStringLiteral("Vase"), QString(), {QStringLiteral("STL"), QStringLiteral("x")}),
        item(QStringLiteral("a"), QStringLiteral("Vase"), std::nullopt, {QStringLiteral("STL"), QStringLiteral("x")}),
        item(QStringLiteral("a"), QStringLiteral("Vase"), QStringLiteral("notes"), {QStringLiteral("STLx")}),
        item(QStringLiteral("a"), QStringLiteral("Vase"), QStringLiteral("notes"), {QStringLiteral("x"), QStringLiteral("STL")}),
        item(QStringLiteral("a"), QStringLiteral("Vase"), QStringLiteral("notes"), {QStringLiteral("STL"), QStringLiteral("x"), QString()}),
        item(QStringLiteral("a"), QStringLiteral("Vasenotes"), std::nullopt, {QStringLiteral("STL"), QStringLiteral("x")}),
    };
    QSet<QByteArray> digests{SearchIndex::digest(base)};
    for (const SearchableItem& variant : variants)
        digests.insert(SearchIndex::digest(variant));
    EXPECT_EQ(digests.size(), qsizetype(std::size(variants)) + 1);

    // Written with each entry, in one update with the removals.
    QTemporaryDir folder;
    auto index = SearchIndex::open(folder.filePath(QStringLiteral("index.sqlite")));
    ASSERT_TRUE(index);
    ASSERT_TRUE((*index)->index({base, variants[0]}));
    ASSERT_TRUE((*index)->update({variants[2]}, {QStringLiteral("b")}));
    const auto kept = (*index)->digests(QStringLiteral("ovrane.objects"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, (QHash<QString, QByteArray>{{QStringLiteral("a"), SearchIndex::digest(variants[2])}}));
}
