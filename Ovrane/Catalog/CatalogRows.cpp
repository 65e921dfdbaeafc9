#include "Catalog/CatalogRows.h"

#include "Catalog/CatalogSnapshot.h"
#include "Catalog/CatalogTextOrder.h"
#include "Concurrency/BackgroundTask.h"
#include "Insights/ObjectInsightsStore.h"
#include "Persistence/ContextChanges.h"
#include "Persistence/StoredRows.h"
#include "Store/Object3D.h"
#include "Store/Tag.h"

#include "Text/CollationRanks.h"

#include <algorithm>
#include <limits>
#include <optional>

void CatalogRows::copy(Object3D* object, CatalogRow& row)
{
    ObjectInsight* insight = row.object == object ? row.insight : nullptr;
    row = CatalogRow{};
    row.object = object;
    row.key = object->primaryKey();
    fill(row, [object](Object3D::Property property) { return object->value(int(property)); });
    row.insight = insight; // an object keeps its insight
}

void CatalogRows::fill(CatalogRow& row, const std::function<QVariant(Object3D::Property)>& valueOf)
{
    using P = Object3D::Property;
    row.name = valueOf(P::name).toString();
    row.searchIdentifier = valueOf(P::searchIdentifier).toString();
    row.searchHash = qHash(row.searchIdentifier);
    row.fileExtension = valueOf(P::fileExtension).toString();
    row.tags = valueOf(P::tags).toStringList();
    row.tagIDs.reserve(size_t(row.tags.size()));
    for (const QString& tag : std::as_const(row.tags))
        row.tagIDs.push_back(tagID(tag));
    row.format = ModelFileFormat::fromFileExtension(row.fileExtension);
    row.fileSize = valueOf(P::fileSize).toLongLong();
    row.creationMSecs = valueOf(P::creationDate).toDateTime().toMSecsSinceEpoch();
    const QVariant fileCreation = valueOf(P::fileCreationDate);
    row.fileCreationMSecs = fileCreation.isValid() && fileCreation.toDateTime().isValid()
                                ? fileCreation.toDateTime().toMSecsSinceEpoch()
                                : std::numeric_limits<qint64>::min();
    row.rating = valueOf(P::rating).toLongLong();
    row.isFavorite = valueOf(P::isFavorite).toBool();
}

CatalogRows CatalogRows::prepared(const StoredRows& stored)
{
    CatalogRows prepared;
    prepared.m_rows.resize(stored.rows.size());
    for (size_t i = 0; i < stored.rows.size(); ++i) {
        const RecordValues& decoded = stored.rows[i].decoded;
        CatalogRow& row = prepared.m_rows[i];
        row.key = stored.rows[i].key;
        prepared.fill(row, [&decoded](Object3D::Property property) {
            const QVariant* value = decoded.find(int(property));
            return value ? *value : QVariant();
        });
        // What the first counts and the first visible list would work out on the GUI thread.
        row.duplicateKeyHash = qHash(CatalogSnapshot::duplicateKey(row.name, row.fileExtension, row.fileSize));
        row.hasDuplicateKeyHash = true;
    }
    prepared.m_allChanged = false;
    prepared.nameRanks(CatalogTextOrder().standard());
    for (size_t i = 0; i < prepared.m_rows.size(); ++i) {
        if (prepared.m_rows[i].fileSize > 0)
            prepared.m_sizeOrder.push_back(qint32(i));
    }
    const auto& rows = prepared.m_rows;
    std::sort(prepared.m_sizeOrder.begin(), prepared.m_sizeOrder.end(), [&rows](qint32 a, qint32 b) {
        const CatalogRow& left = rows[size_t(a)];
        const CatalogRow& right = rows[size_t(b)];
        return left.fileSize != right.fileSize ? left.fileSize < right.fileSize
                                               : left.duplicateKeyHash < right.duplicateKeyHash;
    });
    return prepared;
}

void CatalogRows::attach(CatalogRows prepared, const QList<Object3D*>& objects, const QSet<qint64>& stale)
{
    // The list comes in the order of the prepared rows unless changes made during the read
    // moved some: rows are then found by key. An object without a prepared row is copied at
    // the next refresh, and so are the rows of the keys saved or merged since the read.
    m_hasUncopiedRows = false;
    bool inOrder = size_t(objects.size()) == prepared.m_rows.size();
    for (qsizetype i = 0; inOrder && i < objects.size(); ++i)
        inOrder = prepared.m_rows[size_t(i)].key == objects[i]->primaryKey();
    // The rows they replace go on a worker: freeing 100,000 of them is a turn's worth of time.
    BackgroundTask::release(std::exchange(m_rows, {}));
    if (inOrder) {
        // The usual case: the rows are taken as they are, each given its object.
        m_rows = std::move(prepared.m_rows);
        for (qsizetype i = 0; i < objects.size(); ++i)
            m_rows[size_t(i)].object = objects[i];
    } else {
        QHash<qint64, size_t> byKey;
        byKey.reserve(qsizetype(prepared.m_rows.size()));
        for (size_t r = 0; r < prepared.m_rows.size(); ++r)
            byKey.insert(prepared.m_rows[r].key, r);
        std::vector<CatalogRow> rows(size_t(objects.size()));
        for (qsizetype i = 0; i < objects.size(); ++i) {
            Object3D* object = objects[i];
            CatalogRow& row = rows[size_t(i)];
            const auto found = byKey.constFind(object->primaryKey());
            if (found != byKey.constEnd() && prepared.m_rows[*found].object == nullptr) {
                row = std::move(prepared.m_rows[*found]);
                prepared.m_rows[*found].object = object; // taken
            } else {
                row.key = -1; // never matches: copied at refresh
                m_hasUncopiedRows = true;
            }
            row.object = object;
        }
        m_rows = std::move(rows);
    }
    ++m_duplicateInputs;
    // Made when first asked: the first frames of a large catalogue need none.
    m_index.clear();
    m_indexMade = false;
    m_tagIDs = std::move(prepared.m_tagIDs);
    m_tagTexts = std::move(prepared.m_tagTexts);
    m_keyIDs = std::move(prepared.m_keyIDs);
    m_keyIndex = std::move(prepared.m_keyIndex);
    m_keyTexts = std::move(prepared.m_keyTexts);
    m_allChanged = false;
    for (qint64 key : stale)
        m_changedKeys.insert(key);
    // The ranks made with the rows hold while every row is where it was made and none is to be
    // copied again.
    if (inOrder && stale.isEmpty()) {
        m_nameRanks = std::move(prepared.m_nameRanks);
        m_sizeOrder = std::move(prepared.m_sizeOrder);
    } else {
        m_nameRanks.clear();
        m_sizeOrder.clear();
    }
    m_identifierTable.clear();
}

const QHash<const Object3D*, qsizetype>& CatalogRows::index() const
{
    if (!m_indexMade) {
        m_index.clear();
        m_index.reserve(qsizetype(m_rows.size()));
        for (size_t i = 0; i < m_rows.size(); ++i)
            m_index.insert(m_rows[i].object, qsizetype(i));
        m_indexMade = true;
    }
    return m_index;
}

void CatalogRows::setObjects(const QList<Object3D*>& objects)
{
    std::vector<CatalogRow> rows(size_t(objects.size()));
    // Rows already copied are carried over, found through the index, which the new one is made
    // alongside. With nothing to carry over (a first list), the index is made when first asked,
    // as the first frames need none.
    const bool carrying = !m_rows.empty();
    QHash<const Object3D*, qsizetype> index;
    if (carrying) {
        index.reserve(objects.size());
        const QHash<const Object3D*, qsizetype>& known = this->index();
        for (qsizetype i = 0; i < objects.size(); ++i) {
            Object3D* object = objects[i];
            index.insert(object, i);
            const auto found = known.constFind(object);
            // The key guards against a new record made where a deleted one lived.
            if (found != known.constEnd() && m_rows[size_t(*found)].key == object->primaryKey())
                rows[size_t(i)] = std::move(m_rows[size_t(*found)]);
        }
    }
    for (qsizetype i = 0; i < objects.size(); ++i) {
        if (!rows[size_t(i)].object) {
            rows[size_t(i)].object = objects[i];
            rows[size_t(i)].key = -1; // never matches: copied at refresh
            m_hasUncopiedRows = true;
        }
    }
    m_rows = std::move(rows);
    ++m_duplicateInputs;
    m_index = std::move(index);
    m_indexMade = carrying;
    m_nameRanks.clear();
    m_sizeOrder.clear();
    m_identifierTable.clear();
}

void CatalogRows::invalidate(const ContextChanges& changes)
{
    changes.forEachIdentifier([this](const PersistentIdentifier& identifier) {
        if (identifier.entityName == QLatin1String(Object3D::entityName))
            m_changedKeys.insert(identifier.primaryKey);
    });
}

void CatalogRows::invalidateAll() { m_allChanged = true; }

void CatalogRows::refresh()
{
    // Nothing said changed and every row was copied: no row to look at.
    if (!m_allChanged && m_changedKeys.isEmpty() && !m_hasUncopiedRows)
        return;
    m_hasUncopiedRows = false;
    bool namesChanged = false;
    for (CatalogRow& row : m_rows) {
        const bool stale = m_allChanged || row.key != row.object->primaryKey() || m_changedKeys.contains(row.key);
        if (!stale)
            continue;
        struct Previous {
            qint64 key;
            QString name;
            QString searchIdentifier;
            QString fileExtension;
            qint64 fileSize;
            size_t duplicateKeyHash;
            bool hasDuplicateKeyHash;
        };
        const Previous previous{row.key, row.name, row.searchIdentifier, row.fileExtension, row.fileSize,
                                row.duplicateKeyHash, row.hasDuplicateKeyHash};
        const bool wasCopied = row.key >= 0;
        copy(row.object, row);
        const bool sameRecord = wasCopied && row.key == previous.key;
        // A value edit (a favourite, a tag, a rating) leaves the row where the orders put it:
        // the tables made over every row are made again only when what they order by changed.
        if (!sameRecord || row.searchIdentifier != previous.searchIdentifier)
            m_identifierTable.clear();
        if (!sameRecord || row.fileSize != previous.fileSize || row.name != previous.name
            || row.fileExtension != previous.fileExtension) {
            m_sizeOrder.clear();
            ++m_duplicateInputs;
        } else {
            row.duplicateKeyHash = previous.duplicateKeyHash;
            row.hasDuplicateKeyHash = previous.hasDuplicateKeyHash;
        }
        namesChanged = namesChanged || !wasCopied || row.name != previous.name;
    }
    m_allChanged = false;
    m_changedKeys.clear();
    if (namesChanged)
        m_nameRanks.clear();
}

const CatalogRow* CatalogRows::row(const Object3D* object) const
{
    const QHash<const Object3D*, qsizetype>& rows = index();
    const auto found = rows.constFind(object);
    return found == rows.constEnd() ? nullptr : &m_rows[size_t(*found)];
}

const std::vector<qint32>& CatalogRows::identifierTable() const
{
    if (!m_identifierTable.empty())
        return m_identifierTable;
    size_t capacity = 16;
    while (capacity < 2 * m_rows.size())
        capacity *= 2;
    m_identifierTable.assign(capacity, 0);
    const size_t mask = capacity - 1;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        size_t slot = m_rows[i].searchHash & mask;
        while (m_identifierTable[slot] != 0)
            slot = (slot + 1) & mask;
        m_identifierTable[slot] = qint32(i + 1);
    }
    return m_identifierTable;
}

int CatalogRows::tagID(const QString& tag)
{
    auto known = m_tagIDs.constFind(tag);
    if (known != m_tagIDs.constEnd())
        return *known;
    const QString key = Tag::nameKey(tag);
    auto keyKnown = m_keyIndex.constFind(key);
    if (keyKnown == m_keyIndex.constEnd()) {
        keyKnown = m_keyIndex.insert(key, int(m_keyTexts.size()));
        m_keyTexts.append(key);
    }
    const int id = int(m_tagTexts.size());
    m_tagTexts.append(tag);
    m_keyIDs.push_back(*keyKnown);
    m_tagIDs.insert(tag, id);
    return id;
}

std::optional<int> CatalogRows::tagKeyID(const QString& tag) const
{
    const auto known = m_keyIndex.constFind(Tag::nameKey(tag));
    return known == m_keyIndex.constEnd() ? std::nullopt : std::optional<int>(*known);
}

ObjectInsight* CatalogRows::insightOf(const CatalogRow& row, ObjectInsightsStore& insights)
{
    if (!row.insight)
        row.insight = insights.insight(*row.object);
    return row.insight;
}

const std::vector<int>& CatalogRows::nameRanks(const QCollator& collator)
{
    if (!m_nameRanks.empty() || m_rows.empty())
        return m_nameRanks;
    // The list usually comes from a fetch in this very order, which the ranking confirms.
    std::vector<QString> names;
    names.reserve(m_rows.size());
    for (const CatalogRow& row : m_rows)
        names.push_back(row.name);
    m_nameRanks = CollationRanks::of(names, collator);
    return m_nameRanks;
}
