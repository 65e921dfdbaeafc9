#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class Record;

// A filter over one entity's records: comparisons of an attribute with a value, a to-one
// relationship with a record, and their combinations. The store runs it as SQL with bound
// values, and on records with unsaved changes in memory, with the same meaning: a comparison
// with an absent value is false, except equality with an absent value, which tests absence.
class Predicate {
public:
    enum class Operator { equal, notEqual, less, lessOrEqual, greater, greaterOrEqual, containsText };

    struct Node {
        enum class Kind { all, comparison, relatedTo, conjunction, disjunction, negation };
        Kind kind = Kind::all;
        QString property;
        Operator op = Operator::equal;
        QVariant value;        // the compared value, or the related record's key
        QString relatedEntity; // for relatedTo
        std::shared_ptr<const Node> left;
        std::shared_ptr<const Node> right;
    };

    Predicate() = default; // every record

    static Predicate compare(const QString& property, Operator op, const QVariant& value);
    static Predicate equal(const QString& property, const QVariant& value) { return compare(property, Operator::equal, value); }
    // Case-insensitive substring test of a text attribute.
    static Predicate containsText(const QString& property, const QString& text)
    {
        return compare(property, Operator::containsText, text);
    }
    // The to-one relationship names this record (none: names no record).
    static Predicate relatedTo(const QString& property, const Record* record);

    Predicate operator&&(const Predicate& other) const;
    Predicate operator||(const Predicate& other) const;
    Predicate operator!() const;

    bool matchesAll() const { return !m_node || m_node->kind == Node::Kind::all; }
    const std::shared_ptr<const Node>& node() const { return m_node; }

private:
    explicit Predicate(std::shared_ptr<const Node> node) : m_node(std::move(node)) {}
    std::shared_ptr<const Node> m_node;
};

// A sort on one attribute. Text sorts as people expect in a list: by the user's locale,
// ignoring case, numbers by value ("Pièce 2" before "Pièce 10"); ties keep the stored order.
struct SortDescriptor {
    QString property;
    bool ascending = true;
};

struct FetchDescriptor {
    FetchDescriptor() = default;
    FetchDescriptor(Predicate filter, QList<SortDescriptor> sort = {}, qint64 limit = -1)
        : predicate(std::move(filter)), sortBy(std::move(sort)), fetchLimit(limit)
    {
    }
    // All records in this order.
    static FetchDescriptor sorted(QList<SortDescriptor> sort) { return FetchDescriptor({}, std::move(sort)); }

    Predicate predicate;
    QList<SortDescriptor> sortBy;
    qint64 fetchLimit = -1; // no limit when negative
};
