#include "Search/SearchIndex.h"
#include "Text/TextFolding.h"

#include <QFile>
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

TEST(SearchIndex, AnIndexOfTheEarlierLayoutIsEmptiedAndServesAgain)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("index.sqlite"));
    TestSupport::runSql(path, "CREATE TABLE items (id TEXT PRIMARY KEY, domain TEXT NOT NULL, title TEXT NOT NULL, content TEXT, "
                              "titleFolded TEXT NOT NULL, contentFolded TEXT);"
                              "CREATE TABLE keywords (id TEXT NOT NULL, position INTEGER NOT NULL, keyword TEXT NOT NULL, keywordFolded TEXT NOT NULL);"
                              "INSERT INTO items VALUES ('old', 'ovrane.objects', 'Ancien', NULL, 'ancien', NULL);"
                              "PRAGMA user_version = 1;");
    auto index = SearchIndex::open(path);
    ASSERT_TRUE(index);
    EXPECT_TRUE((*index)->identifiers(QStringLiteral("ovrane.objects"))->isEmpty());
    ASSERT_TRUE((*index)->index({{QStringLiteral("n"), QStringLiteral("ovrane.objects"), QStringLiteral("Neuf"), std::nullopt,
                                  {QStringLiteral("Matériau\nspécial")}}}));
    EXPECT_EQ(*SearchIndex::search(path, QStringLiteral("materiau")), QStringList{QStringLiteral("n")});
    EXPECT_EQ(*SearchIndex::search(path, QStringLiteral("special")), QStringList{QStringLiteral("n")});
}
