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
                               "PRAGMA user_version = 2;"}) {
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
