#pragma once

#include "Formats/ModelFileFormat.h"
#include "Store/Object3D.h"

#include <QCollator>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

struct ContextChanges;
struct StoredRows;
class ObjectInsight;
class ObjectInsightsStore;

// What the derived lists of the catalogue state read of each object, copied into flat rows so
// that a recompute over 100,000 objects reads arrays instead of records. A row is copied again
// when the store says its record changed (a save or a merge of this context), and every row
// is while the context holds unsaved changes, so a row never differs from its record when it
// is read after refresh().
struct CatalogRow {
    Object3D* object = nullptr;
    qint64 key = 0; // the record's row key when copied
    QString name;
    QString searchIdentifier;
    size_t searchHash = 0; // qHash of the search identifier
    QString fileExtension;
    QStringList tags;
    std::vector<int> tagIDs;     // the tags' numbers in the table of tag texts (see CatalogRows)
    ModelFileFormat::Case format = ModelFileFormat::other;
    qint64 fileSize = 0;
    qint64 creationMSecs = 0;
    qint64 fileCreationMSecs = 0; // the earliest instant when the file has no creation date
    qint64 rating = 0;
    bool isFavorite = false;
    mutable ObjectInsight* insight = nullptr; // asked for when first needed
    // The hash of the probable-duplicate key (CatalogSnapshot::duplicateKey), made when first needed.
    mutable size_t duplicateKeyHash = 0;
    mutable bool hasDuplicateKeyHash = false;
    // Whether the search result of the given generation holds the object (0: not asked yet).
    mutable quint64 searchGeneration = 0;
    mutable bool matchesSearch = false;
};

class CatalogRows {
public:
    // Follows a new object list; rows of objects met before and not changed since are kept.
    void setObjects(const QList<Object3D*>& objects);
    // The records a save or a merge changed are copied again at the next refresh.
    void invalidate(const ContextChanges& changes);
    void invalidateAll();
    // Copies every row that needs it.
    void refresh();

    const std::vector<CatalogRow>& rows() const { return m_rows; }
    // The row of a listed object; none for an object outside the list.
    const CatalogRow* row(const Object3D* object) const;
    // Visits the listed rows whose search identifier is the given one.
    template <class Visit>
    void forEachRowWithSearchIdentifier(const QString& identifier, Visit&& visit) const
    {
        const std::vector<qint32>& table = identifierTable();
        const size_t hash = qHash(identifier);
        const size_t mask = table.size() - 1;
        for (size_t slot = hash & mask; table[slot] != 0; slot = (slot + 1) & mask) {
            const CatalogRow& row = m_rows[size_t(table[slot] - 1)];
            if (row.searchHash == hash && row.searchIdentifier == identifier)
                visit(row);
        }
    }
    // A row for any object (listed: its row; otherwise copied now into `scratch`).
    void copy(Object3D* object, CatalogRow& row);

    // Rows made by the thread that read the objects' rows (their values decoded there), before
    // any record exists: keys and values, no objects yet.
    static CatalogRows prepared(const StoredRows& rows);
    // Follows the object list made from those rows: each object takes its prepared row (tag
    // numbers and name ranks with it); objects without one, and the given keys (changed since
    // the read), are copied at the next refresh. Replaces what the rows held.
    void attach(CatalogRows prepared, const QList<Object3D*>& objects, const QSet<qint64>& stale);
    static ObjectInsight* insightOf(const CatalogRow& row, ObjectInsightsStore& insights);

    // The rows with a file size by size, then by the hash of their duplicate key (row numbers),
    // as made with prepared rows; empty when it must be made again (a row copied or moved since).
    const std::vector<qint32>& sizeOrder() const { return m_sizeOrder; }
    // Changes whenever the list changes or a row's name, extension or size may have: what the
    // probable duplicates are found from.
    quint64 duplicateInputs() const { return m_duplicateInputs; }

    // Name ranks of the listed objects (by row index): equal ranks for names equal under the
    // collator, so a stable sort by rank is the name order with its ties kept.
    const std::vector<int>& nameRanks(const QCollator& collator);

    // Every tag text met in a row, numbered in the order met (numbers never change), and for
    // each the number of its key (`Tag::nameKey`, one for every form of a tag) among `tagKeys`.
    const QStringList& tagTexts() const { return m_tagTexts; }
    const std::vector<int>& tagKeyIDs() const { return m_keyIDs; }
    const QStringList& tagKeys() const { return m_keyTexts; }
    // The number of a tag's key among `tagKeys`, none when no row carries the tag in any form.
    std::optional<int> tagKeyID(const QString& tag) const;

private:
    int tagID(const QString& tag);
    // Copies what the lists read, each property's value as valueOf gives it.
    void fill(CatalogRow& row, const std::function<QVariant(Object3D::Property)>& valueOf);
    // Row numbers + 1 by search identifier hash (open addressing, 0 free), made when first asked.
    const std::vector<qint32>& identifierTable() const;

    std::vector<CatalogRow> m_rows;
    // Row numbers by object, made when first asked.
    const QHash<const Object3D*, qsizetype>& index() const;
    mutable QHash<const Object3D*, qsizetype> m_index;
    mutable bool m_indexMade = true;
    QSet<qint64> m_changedKeys; // keys of Object3D records changed since their rows were copied
    bool m_allChanged = true;
    bool m_hasUncopiedRows = false; // rows of objects new to the list, not copied yet
    std::vector<int> m_nameRanks; // empty when they must be made again
    std::vector<qint32> m_sizeOrder;
    quint64 m_duplicateInputs = 1;
    mutable std::vector<qint32> m_identifierTable; // empty when it must be made again
    QHash<QString, int> m_tagIDs;
    QStringList m_tagTexts;
    std::vector<int> m_keyIDs;
    QHash<QString, int> m_keyIndex;
    QStringList m_keyTexts;
};
