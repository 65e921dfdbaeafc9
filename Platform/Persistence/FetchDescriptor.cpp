#include "Persistence/FetchDescriptor.h"

#include "Persistence/Record.h"

Predicate Predicate::compare(const QString& property, Operator op, const QVariant& value)
{
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::comparison;
    node->property = property;
    node->op = op;
    node->value = value;
    return Predicate(std::move(node));
}

Predicate Predicate::relatedTo(const QString& property, const Record* record)
{
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::relatedTo;
    node->property = property;
    if (record) {
        node->value = QVariant::fromValue<qint64>(record->primaryKey());
        node->relatedEntity = record->entity().name;
    }
    return Predicate(std::move(node));
}

Predicate Predicate::operator&&(const Predicate& other) const
{
    if (matchesAll())
        return other;
    if (other.matchesAll())
        return *this;
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::conjunction;
    node->left = m_node;
    node->right = other.m_node;
    return Predicate(std::move(node));
}

Predicate Predicate::operator||(const Predicate& other) const
{
    if (matchesAll() || other.matchesAll())
        return Predicate();
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::disjunction;
    node->left = m_node;
    node->right = other.m_node;
    return Predicate(std::move(node));
}

Predicate Predicate::operator!() const
{
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::negation;
    node->left = m_node ? m_node : std::make_shared<Node>();
    return Predicate(std::move(node));
}
