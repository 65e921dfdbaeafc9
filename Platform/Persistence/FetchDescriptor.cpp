/*
 * Builds the nodes of a filter's tree, in which a null node means the same as one of kind `all`:
 * every record passes.
 */
#include "Persistence/FetchDescriptor.h"

#include "Persistence/Record.h"

namespace PredicateNodes {

std::shared_ptr<const PredicateNode> related(int property, const Record* record)
{
    auto node = std::make_shared<PredicateNode>();
    node->kind = PredicateNode::Kind::relatedTo;
    node->property = property;
    // Without a record the value stays an invalid QVariant and the entity name empty.
    if (record) {
        node->value = QVariant::fromValue<qint64>(record->primaryKey());
        node->relatedEntity = record->entity().name;
    }
    return node;
}

std::shared_ptr<const PredicateNode> combined(const std::shared_ptr<const PredicateNode>& left,
                                              const std::shared_ptr<const PredicateNode>& right, PredicateNode::Kind kind)
{
    const auto matchesAll = [](const std::shared_ptr<const PredicateNode>& node) {
        return !node || node->kind == PredicateNode::Kind::all;
    };
    // A side that matches everything drops out of a conjunction but decides a disjunction: `all &&
    // x` returns x itself, `all || x` returns null.
    if (kind == PredicateNode::Kind::conjunction) {
        if (matchesAll(left))
            return right;
        if (matchesAll(right))
            return left;
    } else if (matchesAll(left) || matchesAll(right)) {
        return nullptr;
    }
    auto node = std::make_shared<PredicateNode>();
    node->kind = kind;
    node->left = left;
    node->right = right;
    return node;
}

std::shared_ptr<const PredicateNode> negated(const std::shared_ptr<const PredicateNode>& node)
{
    auto negation = std::make_shared<PredicateNode>();
    negation->kind = PredicateNode::Kind::negation;
    // A null operand becomes a default node of kind `all`, so the negation always has a child to
    // negate.
    negation->left = node ? node : std::make_shared<PredicateNode>();
    return negation;
}

} // namespace PredicateNodes
