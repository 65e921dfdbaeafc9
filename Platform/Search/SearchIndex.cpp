/*
 * Stores searchable items in an SQLite file with two tables: items, whose folded columns are what
 * searches compare, and keywords, with one row per keyword in its original order. open() prepares
 * the layout and keeps one connection, which the updates and the non-static reads share. Changes
 * pass through an Update, which holds a transaction and four prepared statements from
 * beginUpdate() until commit() or its destructor. The static searches and reads open a connection
 * of their own for each call and need only the path.
 */
#include "Search/SearchIndex.h"

#include "Crypto/Sha256.h"
#include "Logging/Log.h"
#include "Text/TextFolding.h"

#include <QFile>

namespace {

// 4: keywords folded without recomposition (a folded text stays decomposed).
constexpr int schemaVersion = 4;

// Run at every open, hence the IF NOT EXISTS. The keywords table has no unique key, so writing an
// item again must delete its old rows first or they would pile up.
const char* const schemaStatements[] = {
    // keywordsFolded: every folded keyword followed by a line feed, so one pass over the items
    // answers a search (a query never holds a line feed, so it never spans two keywords).
    // digest: SearchIndex::digest() of the item as written, so a later run tells an unchanged
    // item without writing it again.
    "CREATE TABLE IF NOT EXISTS items (id TEXT PRIMARY KEY, domain TEXT NOT NULL, title TEXT NOT NULL, content TEXT, "
    "titleFolded TEXT NOT NULL, contentFolded TEXT, keywordsFolded TEXT NOT NULL DEFAULT '', digest BLOB)",
    "CREATE TABLE IF NOT EXISTS keywords (id TEXT NOT NULL, position INTEGER NOT NULL, keyword TEXT NOT NULL, "
    "keywordFolded TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS keywordsByItem ON keywords (id)",
    "CREATE INDEX IF NOT EXISTS itemsByDomain ON items (domain)",
};

} // namespace

Result<Database, PersistenceError> SearchIndex::openForReading(const QString& path)
{
    auto database = Database::open(path, {});
    if (!database)
        return database;
    // A search reads every row: mapped pages are read where they lie instead of being copied
    // into the connection's cache first.
    (void)database->execute(QStringLiteral("PRAGMA mmap_size = 268435456"));
    return database;
}

// Brings the file to the current layout in a fixed order: refuse a newer version, drop an older
// one, create what is absent, check the columns, then record the version. A version of 0, as in a
// new file, skips the drop.
Result<void, PersistenceError> SearchIndex::prepareSchema(Database& database)
{
    auto version = database.userVersion();
    if (!version)
        return fail(version.error());
    if (*version > schemaVersion)
        return fail(PersistenceError{PersistenceError::Kind::unsupportedVersion, 0, QStringLiteral("search index version %1").arg(*version)});
    // An index of an earlier layout is emptied: the catalogue fills it again.
    if (*version > 0 && *version < schemaVersion) {
        // With version 3, for example, both tables go here. Left in place, they would satisfy the
        // IF NOT EXISTS below and keep their earlier layout and texts.
        for (const char* statement : {"DROP TABLE IF EXISTS keywords", "DROP TABLE IF EXISTS items"})
            if (auto done = database.execute(QString::fromLatin1(statement)); !done)
                return done;
    }
    for (const char* statement : schemaStatements) {
        if (auto done = database.execute(QString::fromLatin1(statement)); !done)
            return done;
    }
    // CREATE TABLE IF NOT EXISTS accepts whatever table already has the name, so the columns are
    // checked one by one. The error names the first one absent, such as items.digest.
    for (const auto& [table, columns] : {std::pair{"items", QStringList{"id", "domain", "title", "content", "titleFolded", "contentFolded", "keywordsFolded", "digest"}},
                                        std::pair{"keywords", QStringList{"id", "position", "keyword", "keywordFolded"}}}) {
        auto found = database.tableColumns(QString::fromLatin1(table));
        if (!found)
            return fail(found.error());
        for (const QString& column : columns)
            if (!found->contains(column))
                return fail(PersistenceError{PersistenceError::Kind::schemaMismatch, 0, QString::fromLatin1(table) + u'.' + column});
    }
    // Written only when it changes: writing it at every open would rewrite the file's first
    // page at every launch.
    if (*version == schemaVersion)
        return {};
    // Recorded last: if a step above fails, the old number stays and the next open goes through
    // the same steps again.
    return database.setUserVersion(schemaVersion);
}

Result<std::unique_ptr<SearchIndex>, PersistenceError> SearchIndex::open(const QString& path)
{
    // The Database is local to the attempt, so a failed attempt has destroyed it before the files
    // are removed below.
    auto attempt = [&]() -> Result<std::unique_ptr<SearchIndex>, PersistenceError> {
        auto database = Database::open(path, {});
        if (!database)
            return fail(database.error());
        if (auto prepared = prepareSchema(*database); !prepared)
            return fail(prepared.error());
        return std::unique_ptr<SearchIndex>(new SearchIndex(path, std::move(*database)));
    };
    auto opened = attempt();
    // A busy file is reported, not replaced: a lock held elsewhere says nothing against its
    // content, and removing it would lose a good index.
    if (opened || opened.error().kind == PersistenceError::Kind::busy)
        return opened;
    OVRANE_LOG_ERROR("search") << "Index de recherche illisible, recréé :" << opened.error().description();
    // SQLite's side files go with the database, since a write-ahead log left behind does not
    // belong to the new file.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
    return attempt();
}

// Taking m_open away from the source matters most: its destructor would otherwise roll back the
// transaction that the new object now holds.
SearchIndex::Update::Update(Update&& other) noexcept
    : m_database(other.m_database), m_open(std::exchange(other.m_open, false)),
      m_removeKeywords(std::move(other.m_removeKeywords)), m_removeItem(std::move(other.m_removeItem)),
      m_insertItem(std::move(other.m_insertItem)), m_insertKeyword(std::move(other.m_insertKeyword))
{
}

// Rolls back unless commit() was called or the update was moved from. This is how an early return
// on an error, here or in a caller, drops everything written so far.
SearchIndex::Update::~Update()
{
    if (!m_open)
        return;
    finishStatements();
    m_database->rollback();
}

Result<SearchIndex::Update, PersistenceError> SearchIndex::beginUpdate()
{
    if (auto begun = m_database.begin(); !begun)
        return fail(begun.error());
    // Built as soon as the transaction has begun, so that a statement failing to prepare below
    // returns through the destructor, which rolls back.
    Update update(m_database);
    struct Prepared {
        Statement* statement;
        const char* sql;
    };
    for (const Prepared& prepared :
         {Prepared{&update.m_removeKeywords, "DELETE FROM keywords WHERE id = ?1"},
          Prepared{&update.m_removeItem, "DELETE FROM items WHERE id = ?1"},
          Prepared{&update.m_insertItem,
                   "INSERT OR REPLACE INTO items (id, domain, title, content, titleFolded, contentFolded, keywordsFolded, digest) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"},
          Prepared{&update.m_insertKeyword, "INSERT INTO keywords (id, position, keyword, keywordFolded) VALUES (?1, ?2, ?3, ?4)"}}) {
        auto statement = m_database.prepare(QString::fromLatin1(prepared.sql));
        if (!statement)
            return fail(statement.error());
        *prepared.statement = std::move(*statement);
    }
    return update;
}

// The keyword rows have no foreign key to the item, so both tables are cleared explicitly. An
// identifier that is not indexed matches no row, which SQLite does not count as an error.
Result<void, PersistenceError> SearchIndex::Update::remove(const QString& identifier)
{
    for (Statement* statement : {&m_removeKeywords, &m_removeItem}) {
        statement->bindText(1, identifier);
        if (auto done = statement->run(); !done)
            return done;
    }
    return {};
}

Result<void, PersistenceError> SearchIndex::Update::write(const SearchableItem& item)
{
    // INSERT OR REPLACE below replaces only the row in items; without this delete the item would
    // keep its former keywords beside the new ones.
    m_removeKeywords.bindText(1, item.identifier);
    if (auto done = m_removeKeywords.run(); !done)
        return done;
    m_insertItem.bindText(1, item.identifier);
    m_insertItem.bindText(2, item.domain);
    m_insertItem.bindText(3, item.title);
    // Titles and descriptions are only case folded, while keywords go through folded(). search()
    // binds two forms of each term to match, so a change of folding here must be made there too.
    m_insertItem.bindText(5, TextFolding::caseFolded(item.title));
    if (item.contentDescription) {
        m_insertItem.bindText(4, *item.contentDescription);
        m_insertItem.bindText(6, TextFolding::caseFolded(*item.contentDescription));
    } else {
        // Bound explicitly because SQLite keeps a statement's bindings from one run to the next:
        // the previous item's description could otherwise end up in this row.
        m_insertItem.bindNull(4);
        m_insertItem.bindNull(6);
    }
    QString keywordsFolded;
    QStringList folded;
    folded.reserve(item.keywords.size());
    // Keywords "a\nb" and "c" give "a b\nc\n": a line feed inside a keyword becomes a blank, so
    // that in the joined text line feeds only end keywords. The separate rows written below keep
    // the original line feed.
    for (const QString& keyword : item.keywords) {
        folded.append(TextFolding::folded(keyword));
        keywordsFolded += QString(folded.last()).replace(QLatin1Char('\n'), QLatin1Char(' ')) + QLatin1Char('\n');
    }
    m_insertItem.bindText(7, keywordsFolded);
    m_insertItem.bindBlob(8, digest(item));
    if (auto done = m_insertItem.run(); !done)
        return done;
    // The position starts at 0 and restores the order when the keywords are read back. A repeated
    // keyword keeps a row for each occurrence.
    for (qsizetype i = 0; i < item.keywords.size(); ++i) {
        m_insertKeyword.bindText(1, item.identifier);
        m_insertKeyword.bindInt64(2, i);
        m_insertKeyword.bindText(3, item.keywords[i]);
        m_insertKeyword.bindText(4, folded[i]);
        if (auto done = m_insertKeyword.run(); !done)
            return done;
    }
    return {};
}

// Replacing the statements destroys the prepared ones, so neither write() nor remove() may be
// called on the update afterwards.
void SearchIndex::Update::finishStatements()
{
    for (Statement* statement : {&m_removeKeywords, &m_removeItem, &m_insertItem, &m_insertKeyword})
        *statement = Statement();
}

Result<void, PersistenceError> SearchIndex::Update::commit()
{
    // Released first because SQLite refuses to commit while a writing statement is still pending.
    finishStatements();
    m_open = false;
    return m_database->commit();
}

Result<void, PersistenceError> SearchIndex::update(const QList<SearchableItem>& items, const QStringList& removed)
{
    if (items.isEmpty() && removed.isEmpty())
        return {};
    auto update = beginUpdate();
    if (!update)
        return fail(update.error());
    // Removals come before writes, so an identifier given in both lists ends up indexed. When the
    // same identifier occurs twice among the items, the later one stays.
    for (const QString& identifier : removed)
        if (auto done = update->remove(identifier); !done)
            return done;
    for (const SearchableItem& item : items)
        if (auto done = update->write(item); !done)
            return done;
    return update->commit();
}

Result<QStringList, PersistenceError> SearchIndex::identifiers(const QString& domain)
{
    auto statement = m_database.prepare(QStringLiteral("SELECT id FROM items WHERE domain = ?1"));
    if (!statement)
        return fail(statement.error());
    statement->bindText(1, domain);
    return statement->texts(0);
}

Result<QHash<QString, QByteArray>, PersistenceError> SearchIndex::digests()
{
    auto statement = m_database.prepare(QStringLiteral("SELECT id, digest FROM items"));
    if (!statement)
        return fail(statement.error());
    QHash<QString, QByteArray> found;
    auto read = statement->forEachRow([&] { found.insert(statement->text(0), statement->blob(1)); });
    if (!read)
        return fail(read.error());
    return found;
}

QByteArray SearchIndex::digest(const SearchableItem& item)
{
    // Each text with its length before it, so no two items share an encoding; the content's
    // absence and an empty content differ.
    qsizetype units = item.identifier.size() + item.domain.size() + item.title.size() + item.contentDescription.value_or(QString()).size();
    for (const QString& keyword : item.keywords)
        units += keyword.size();
    QByteArray encoded;
    // Room for four lengths, the keyword count and one length per keyword, plus four bytes that
    // cover the single presence byte. One-letter identifier, domain, title and keyword without a
    // description reserve 8 + 28 = 36 bytes, of which 33 are used.
    encoded.reserve(units * qsizetype(sizeof(char16_t)) + (item.keywords.size() + 6) * qsizetype(sizeof(quint32)));
    auto append = [&encoded](QStringView text) {
        // The length keeps the keywords "ab", "c" apart from "a", "bc", whose characters alone
        // would run together alike.
        const auto length = quint32(text.size());
        encoded.append(reinterpret_cast<const char*>(&length), sizeof length);
        encoded.append(reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)));
    };
    append(item.identifier);
    append(item.domain);
    append(item.title);
    encoded.append(item.contentDescription ? '\1' : '\0');
    append(item.contentDescription.value_or(QString()));
    const auto count = quint32(item.keywords.size());
    encoded.append(reinterpret_cast<const char*>(&count), sizeof count);
    for (const QString& keyword : item.keywords)
        append(keyword);
    // Digests are stored in the file, so any change to the encoding above makes unchanged items
    // look changed against the stored ones.
    return Sha256::bytesOf(encoded);
}

Result<std::optional<SearchableItem>, PersistenceError> SearchIndex::item(const QString& identifier)
{
    auto statement = m_database.prepare(QStringLiteral("SELECT domain, title, content FROM items WHERE id = ?1"));
    if (!statement)
        return fail(statement.error());
    statement->bindText(1, identifier);
    auto row = statement->step();
    if (!row)
        return fail(row.error());
    // No such row is a success holding an empty optional, distinct from the error returned above.
    if (!*row)
        return std::optional<SearchableItem>();
    SearchableItem item{identifier, statement->text(0), statement->text(1),
                        statement->isNull(2) ? std::nullopt : std::optional(statement->text(2)), {}};
    // The texts are copied into the item before this, as a reset statement no longer has a current
    // row.
    statement->reset();
    auto keywords = m_database.prepare(QStringLiteral("SELECT keyword FROM keywords WHERE id = ?1 ORDER BY position"));
    if (!keywords)
        return fail(keywords.error());
    keywords->bindText(1, identifier);
    auto texts = keywords->texts(0);
    if (!texts)
        return fail(texts.error());
    item.keywords = std::move(*texts);
    return std::optional(std::move(item));
}

Result<QStringList, PersistenceError> SearchIndex::search(const QString& path, const QString& query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return QStringList();
    // The query stays one term, inner blanks included: "red car" must occur as typed, whereas the
    // overload taking a list would find the two words apart. The limit of -1 means no limit.
    return search(path, QStringList{trimmed}, -1);
}

Result<QStringList, PersistenceError> SearchIndex::search(const QString& path, const QStringList& terms, int limit)
{
    QStringList kept;
    for (const QString& term : terms)
        if (const QString trimmed = term.trimmed(); !trimmed.isEmpty())
            kept.append(trimmed);
    // Returns before opening a connection; with no term the WHERE clause below would also be left
    // without a condition.
    if (kept.isEmpty())
        return QStringList();
    auto database = openForReading(path);
    if (!database)
        return fail(database.error());
    // Every term is a bound value compared with instr(): nothing in it is read as a pattern or
    // as SQL, so quotes, backslashes and wildcards are searched for as themselves. The whole
    // is one pass over the items, however many terms there are.
    // A term with a line feed is matched keyword by keyword, so it never spans two of them.
    QString sql = QStringLiteral("SELECT id FROM items WHERE ");
    // ?1 is the joined terms and ?2 the limit, so the first term uses ?3 and ?4, the second ?5 and
    // ?6. The binding loop below must follow the same numbering.
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const QString cased = QString::number(3 + 2 * i);
        const QString folded = QString::number(4 + 2 * i);
        if (i > 0)
            sql += QStringLiteral(" AND ");
        // An item without a description has a null contentFolded, for which instr() gives NULL;
        // the item then matches only through its title or keywords.
        sql += QStringLiteral("(instr(titleFolded, ?%1) > 0 OR instr(contentFolded, ?%1) > 0 OR ").arg(cased);
        // In the joined column, "a\nb" would wrongly be found across the keywords "xa" and "by",
        // and a keyword's own line feed is a blank there. The keyword rows have neither problem.
        sql += kept[i].contains(QLatin1Char('\n'))
                   ? QStringLiteral("id IN (SELECT id FROM keywords WHERE instr(keywordFolded, ?%1) > 0))").arg(folded)
                   : QStringLiteral("instr(keywordsFolded, ?%1) > 0)").arg(folded);
    }
    // The title that is the words typed comes first, then the titles that begin with them.
    sql += QStringLiteral(" ORDER BY CASE WHEN titleFolded = ?1 THEN 0 WHEN substr(titleFolded, 1, length(?1)) = ?1 THEN 1 "
                          "ELSE 2 END, rowid LIMIT ?2");
    auto statement = database->prepare(sql);
    if (!statement)
        return fail(statement.error());
    // For the terms "red" and "car" this is "red car": the title "Red car" comes first, "Red cars"
    // next and "Car, red" after them.
    statement->bindText(1, TextFolding::caseFolded(kept.join(QLatin1Char(' '))));
    statement->bindInt64(2, limit);
    for (qsizetype i = 0; i < kept.size(); ++i) {
        statement->bindText(int(3 + 2 * i), TextFolding::caseFolded(kept[i]));
        statement->bindText(int(4 + 2 * i), TextFolding::folded(kept[i]));
    }
    // The identifiers are collected before the function returns; the statement, declared after the
    // connection, is destroyed before it.
    return statement->texts(0);
}

// Both statements are prepared once and reused for each identifier. One that is not indexed is
// left out, so the result can be shorter than the request and must be matched by identifier, not
// by position.
Result<QList<SearchableItem>, PersistenceError> SearchIndex::summaries(const QString& path, const QStringList& identifiers)
{
    auto database = openForReading(path);
    if (!database)
        return fail(database.error());
    auto statement = database->prepare(QStringLiteral("SELECT domain, title, content FROM items WHERE id = ?1"));
    if (!statement)
        return fail(statement.error());
    auto keywords = database->prepare(QStringLiteral("SELECT keyword FROM keywords WHERE id = ?1 ORDER BY position"));
    if (!keywords)
        return fail(keywords.error());
    QList<SearchableItem> found;
    for (const QString& identifier : identifiers) {
        statement->bindText(1, identifier);
        auto row = statement->step();
        if (!row)
            return fail(row.error());
        if (*row) {
            found.append({identifier, statement->text(0), statement->text(1),
                          statement->isNull(2) ? std::nullopt : std::optional(statement->text(2)), {}});
            keywords->bindText(1, identifier);
            auto texts = keywords->texts(0);
            if (!texts)
                return fail(texts.error());
            found.last().keywords = std::move(*texts);
        }
        // Needed whether or not a row was found: SQLite refuses new bindings on a statement that
        // is still on a row.
        statement->reset();
    }
    return found;
}

// Without an ORDER BY, the order of the titles is not to be relied on, and equal titles are each
// returned.
Result<QStringList, PersistenceError> SearchIndex::titles(const QString& path, const QString& domain)
{
    auto database = Database::open(path, {});
    if (!database)
        return fail(database.error());
    auto statement = database->prepare(QStringLiteral("SELECT title FROM items WHERE domain = ?1"));
    if (!statement)
        return fail(statement.error());
    statement->bindText(1, domain);
    return statement->texts(0);
}
