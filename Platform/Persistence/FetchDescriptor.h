#pragma once

#include "Concurrency/CancellationToken.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <type_traits>

class Record;

// How a query names a property: a record type's own Property enumeration (declaration order,
// so its value is the property's index), or the bare index for code that works on any entity
// of a schema (Record).
template <class R>
struct PropertyKeyOf {
    using type = typename R::Property;
};
template <>
struct PropertyKeyOf<Record> {
    using type = int;
};
template <class R>
using PropertyKey = typename PropertyKeyOf<R>::type;

enum class PredicateOperator { equal, notEqual, less, lessOrEqual, greater, greaterOrEqual, containsText };

// One test of a predicate's tree, on properties by index.
struct PredicateNode {
    enum class Kind { all, comparison, relatedTo, conjunction, disjunction, negation };
    Kind kind = Kind::all;
    int property = -1;
    PredicateOperator op = PredicateOperator::equal;
    QVariant value;        // the compared value, or the related record's key
    QString relatedEntity; // for relatedTo
    std::shared_ptr<const PredicateNode> left;
    std::shared_ptr<const PredicateNode> right;
};

// Building a predicate's tree, the same for every record type.
namespace PredicateNodes {
std::shared_ptr<const PredicateNode> related(int property, const Record* record);
std::shared_ptr<const PredicateNode> combined(const std::shared_ptr<const PredicateNode>& left,
                                              const std::shared_ptr<const PredicateNode>& right, PredicateNode::Kind kind);
std::shared_ptr<const PredicateNode> negated(const std::shared_ptr<const PredicateNode>& node);
} // namespace PredicateNodes

// A filter over the records of type R: comparisons of an attribute with a value, a to-one
// relationship with a record, and their combinations. Properties are named by R::Property, so
// a predicate can only name properties R has and only filter R's fetches. The store runs it as
// SQL with bound values, and on records with unsaved changes in memory, with the same meaning:
// a comparison with an absent value is false, except equality with an absent value, which
// tests absence. Predicate<Record> names properties by index, for code over any entity.
template <class R = Record>
class Predicate {
public:
    using Operator = PredicateOperator;
    using Node = PredicateNode;
    using Key = PropertyKey<R>;

    Predicate() = default; // every record

    static Predicate compare(Key property, Operator op, const QVariant& value)
    {
        auto node = std::make_shared<Node>();
        node->kind = Node::Kind::comparison;
        node->property = int(property);
        node->op = op;
        node->value = value;
        return Predicate(std::move(node));
    }
    static Predicate equal(Key property, const QVariant& value) { return compare(property, Operator::equal, value); }
    // Case-insensitive substring test of a text attribute.
    static Predicate containsText(Key property, const QString& text) { return compare(property, Operator::containsText, text); }
    // The to-one relationship names this record (none: names no record).
    static Predicate relatedTo(Key property, const Record* record)
    {
        return Predicate(PredicateNodes::related(int(property), record));
    }

    Predicate operator&&(const Predicate& other) const { return Predicate(PredicateNodes::combined(m_node, other.m_node, Node::Kind::conjunction)); }
    Predicate operator||(const Predicate& other) const { return Predicate(PredicateNodes::combined(m_node, other.m_node, Node::Kind::disjunction)); }
    Predicate operator!() const { return Predicate(PredicateNodes::negated(m_node)); }

    bool matchesAll() const { return !m_node || m_node->kind == Node::Kind::all; }
    const std::shared_ptr<const Node>& node() const { return m_node; }

    // The same filter with properties by index, as the store runs it.
    operator Predicate<Record>() const
        requires(!std::is_same_v<R, Record>)
    {
        return Predicate<Record>::fromNode(m_node);
    }
    static Predicate fromNode(std::shared_ptr<const Node> node)
        requires std::is_same_v<R, Record>
    {
        return Predicate(std::move(node));
    }

private:
    explicit Predicate(std::shared_ptr<const Node> node) : m_node(std::move(node)) {}

    std::shared_ptr<const Node> m_node;
};

// A sort on one attribute of R. Text sorts as people expect in a list: by the user's locale,
// ignoring case, numbers by value ("Pièce 2" before "Pièce 10"); ties keep the stored order.
template <class R = Record>
struct SortDescriptor {
    PropertyKey<R> property{};
    bool ascending = true;

    operator SortDescriptor<Record>() const
        requires(!std::is_same_v<R, Record>)
    {
        return {int(property), ascending};
    }
};

// What a fetch of R's records asks: a filter, an order, an optional count limit and the
// properties the caller is about to read. Records a fetch makes with only some properties
// read the rest of their row when any other property is first read, together with the
// records fetched next to them (see ModelContext), so a list of 100,000 records reads only
// what the list shows and an inspector opened on one of them costs one small query.
template <class R = Record>
struct FetchDescriptor {
    FetchDescriptor() = default;
    FetchDescriptor(Predicate<R> filter, QList<SortDescriptor<R>> sort = {}, qint64 limit = -1)
        : predicate(std::move(filter)), sortBy(std::move(sort)), fetchLimit(limit)
    {
    }
    // All records in this order.
    static FetchDescriptor sorted(QList<SortDescriptor<R>> sort) { return FetchDescriptor({}, std::move(sort)); }

    operator FetchDescriptor<Record>() const
        requires(!std::is_same_v<R, Record>)
    {
        QList<SortDescriptor<Record>> sort;
        sort.reserve(sortBy.size());
        for (const SortDescriptor<R>& descriptor : sortBy)
            sort.append(descriptor);
        FetchDescriptor<Record> converted(predicate, std::move(sort), fetchLimit);
        converted.cancellation = cancellation;
        converted.propertiesToFetch.reserve(propertiesToFetch.size());
        for (const PropertyKey<R> property : propertiesToFetch)
            converted.propertiesToFetch.append(int(property));
        return converted;
    }

    Predicate<R> predicate;
    QList<SortDescriptor<R>> sortBy;
    qint64 fetchLimit = -1; // no limit when negative
    // Every property when empty; the filter's and the order's properties are always read.
    QList<PropertyKey<R>> propertiesToFetch;
    // Looked at between rows of a long read (a fetch, a read of rows): once cancelled, the read
    // stops and fails as cancelled, handing out nothing.
    CancellationToken cancellation;
};
