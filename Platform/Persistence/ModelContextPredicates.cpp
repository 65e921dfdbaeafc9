/*
 * Evaluates one predicate tree in two ways: compile turns it into an SQL condition with numbered
 * parameters, and matches walks the same tree over a record's values in memory. The two have to
 * agree, above all on null, or a record would pass or fail a filter depending on whether it has
 * been saved. The bindings list is shared through the whole recursion, because its length gives
 * the next parameter its number. An operator added to one method needs its counterpart in the
 * other.
 */
#include "Persistence/ModelContext.h"

#include "Logging/Log.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/SchemaSql.h"
#include "Persistence/ValueCoding.h"

// Filters: a predicate compiled to SQL with bound values, and the same test on a record in
// memory, for records with unsaved changes.

bool ModelContext::compile(const EntityDescription& entity, const PredicateNode* node, QString& sql,
                           QList<Binding>& bindings, PersistenceError& error) const
{
    using Kind = PredicateNode::Kind;
    // A missing node filters nothing, and matches treats it the same way.
    if (!node || node->kind == Kind::all) {
        sql = QStringLiteral("1");
        return true;
    }
    auto invalid = [&](const QString& what) {
        error = {PersistenceError::Kind::invalidRequest, 0, what};
        return false;
    };
    switch (node->kind) {
    case Kind::all:
        return true;
    case Kind::conjunction:
    case Kind::disjunction:
    case Kind::negation: {
        QString left;
        if (!compile(entity, node->left.get(), left, bindings, error))
            return false;
        if (node->kind == Kind::negation) {
            // The comparisons below give 0 instead of NULL for a null column, so NOT turns them
            // into 1. A null row therefore passes the negation of "a = 5", as it does in matches.
            sql = QStringLiteral("NOT (") + left + QLatin1Char(')');
            return true;
        }
        QString right;
        if (!compile(entity, node->right.get(), right, bindings, error))
            return false;
        // The left side is compiled first and takes the lower numbers: a = 5 and b < 7 become
        // (coalesce(a = ?1, 0)) AND (coalesce(b < ?2, 0)). The brackets keep nested conditions
        // from regrouping.
        sql = QLatin1Char('(') + left + (node->kind == Kind::conjunction ? QStringLiteral(") AND (") : QStringLiteral(") OR ("))
            + right + QLatin1Char(')');
        return true;
    }
    case Kind::relatedTo: {
        const int p = node->property;
        // Only a relationship kept as a foreign key has a column in the row to test. The size of
        // storage is checked before it is indexed.
        if (!hasProperty(entity, p) || entity.storage.size() <= size_t(p) || !entity.property(p).isRelationship
            || entity.storage[size_t(p)] != RelationshipStorage::foreignKey)
            return invalid(entity.name + QStringLiteral(": no to-one relationship ") + propertyLabel(entity, p));
        const QString name = column(entity.property(p).name);
        if (!node->value.isValid()) {
            sql = name + QStringLiteral(" IS NULL");
            return true;
        }
        // A bare key does not tell which entity it belongs to, so the type is compared before the
        // key is used.
        if (node->relatedEntity != entity.property(p).relationship.destination)
            return invalid(entity.name + QLatin1Char('.') + propertyLabel(entity, p) + QStringLiteral(": wrong record type"));
        bindings.append({{AttributeType::integer, false, false}, node->value});
        sql = QStringLiteral("coalesce(%1 = ?%2, 0)").arg(name).arg(bindings.size());
        return true;
    }
    case Kind::comparison:
        break;
    }
    const int p = node->property;
    // An externally stored attribute lives in a table of its own, so the row has no column for it.
    if (!hasProperty(entity, p) || entity.property(p).isRelationship || entity.property(p).attribute.externalStorage)
        return invalid(entity.name + QStringLiteral(": no attribute ") + propertyLabel(entity, p) + QStringLiteral(" to filter on"));
    const AttributeDescription& attribute = entity.property(p).attribute;
    const QString name = column(entity.property(p).name);
    using Op = PredicateOperator;
    if (node->op == Op::containsText) {
        if (attribute.type != AttributeType::string)
            return invalid(propertyLabel(entity, p) + QStringLiteral(": not text"));
        bindings.append({attribute, node->value});
        sql = QStringLiteral("ovrane_contains(%1, ?%2)").arg(name).arg(bindings.size());
        return true;
    }
    // In SQL a comparison with NULL gives NULL, so a null operand needs IS NULL or IS NOT NULL.
    // Nothing is ordered before or after null, which makes the other operators plain false.
    if (!node->value.isValid()) {
        if (node->op == Op::equal)
            sql = name + QStringLiteral(" IS NULL");
        else if (node->op == Op::notEqual)
            sql = name + QStringLiteral(" IS NOT NULL");
        else
            sql = QStringLiteral("0");
        return true;
    }
    if (attribute.type == AttributeType::stringList && node->op != Op::equal && node->op != Op::notEqual)
        return invalid(propertyLabel(entity, p) + QStringLiteral(": lists compare only for equality"));
    bindings.append({attribute, ValueCoding::coerce(attribute, node->value)});
    // Appended first, then numbered: with one binding already in the list this one becomes ?2.
    const QString parameter = QStringLiteral("?%1").arg(bindings.size());
    switch (node->op) {
    case Op::equal:
        sql = QStringLiteral("coalesce(%1 = %2, 0)").arg(name, parameter);
        break;
    case Op::notEqual:
        // A null column fails this test as well: "a <> 5" does not find rows where a is null,
        // although the negation of "a = 5" does.
        sql = QStringLiteral("coalesce(%1 <> %2, 0)").arg(name, parameter);
        break;
    case Op::less:
        sql = QStringLiteral("coalesce(%1 < %2, 0)").arg(name, parameter);
        break;
    case Op::lessOrEqual:
        sql = QStringLiteral("coalesce(%1 <= %2, 0)").arg(name, parameter);
        break;
    case Op::greater:
        sql = QStringLiteral("coalesce(%1 > %2, 0)").arg(name, parameter);
        break;
    case Op::greaterOrEqual:
        sql = QStringLiteral("coalesce(%1 >= %2, 0)").arg(name, parameter);
        break;
    case Op::containsText:
        break;
    }
    return true;
}

bool ModelContext::matches(const Record* record, const PredicateNode* node) const
{
    using Kind = PredicateNode::Kind;
    if (!node)
        return true;
    // Property indices are used unchecked from here on, so the predicate must be one that compile
    // accepts for this entity.
    const EntityDescription& entity = record->entity();
    switch (node->kind) {
    case Kind::all:
        return true;
    case Kind::conjunction:
        return matches(record, node->left.get()) && matches(record, node->right.get());
    case Kind::disjunction:
        return matches(record, node->left.get()) || matches(record, node->right.get());
    case Kind::negation:
        return !matches(record, node->left.get());
    case Kind::relatedTo: {
        // Key 0 stands for no target. A predicate value of 7 matches a slot with key 7, and an
        // invalid value matches a slot with key 0.
        const qint64 key = slotKey(record->slot(node->property));
        return node->value.isValid() ? key == node->value.toLongLong() : key == 0;
    }
    case Kind::comparison:
        break;
    }
    const int p = node->property;
    const AttributeDescription& attribute = entity.property(p).attribute;
    const QVariant& stored = record->storedValue(p);
    using Op = PredicateOperator;
    // Case is ignored. A null value contains nothing, while an empty search text is found in any
    // value that is not null.
    if (node->op == Op::containsText)
        return stored.isValid() && stored.toString().contains(node->value.toString(), Qt::CaseInsensitive);
    if (!node->value.isValid()) {
        if (node->op == Op::equal)
            return !stored.isValid();
        if (node->op == Op::notEqual)
            return stored.isValid();
        return false;
    }
    const QVariant value = ValueCoding::coerce(attribute, node->value);
    // Both tests require a stored value, the counterpart of coalesce(..., 0) in compile.
    if (node->op == Op::equal)
        return stored.isValid() && ValueCoding::equal(attribute, stored, value);
    if (node->op == Op::notEqual)
        return stored.isValid() && !ValueCoding::equal(attribute, stored, value);
    const std::optional<int> order = ValueCoding::compare(attribute, stored, value);
    // Two values without an order between them fail all four ordering operators.
    if (!order)
        return false;
    switch (node->op) {
    case Op::less:
        return *order < 0;
    case Op::lessOrEqual:
        return *order <= 0;
    case Op::greater:
        return *order > 0;
    case Op::greaterOrEqual:
        return *order >= 0;
    default:
        return false;
    }
}
