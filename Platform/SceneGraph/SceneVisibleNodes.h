#pragma once

#include "SceneGraph/SceneMatrix.h"
#include "SceneGraph/SceneNode.h"

#include <memory>
#include <vector>

// The nodes that are drawn: a hidden node hides its subtree, and opacities multiply down the
// tree, so a child of a hidden or fully transparent node is not drawn either. The walk is
// iterative (a stack, children in order), so trees of any depth are walked.
namespace SceneVisibleNodes {

// Visits every drawn node under the given start nodes with its transform to the start nodes'
// parent space and its accumulated opacity: visit(const SceneNode&, const SceneMatrix&, double).
template <class Visit>
void forEach(const std::vector<std::shared_ptr<SceneNode>>& starts, Visit&& visit)
{
    struct Entry {
        const SceneNode* node;
        SceneMatrix toParent;
        double opacity;
    };
    std::vector<Entry> stack;
    for (const auto& start : starts)
        stack.push_back({start.get(), start->transform(), start->opacity()});
    while (!stack.empty()) {
        const Entry entry = stack.back();
        stack.pop_back();
        if (entry.node->isHidden() || !(entry.opacity > 0))
            continue;
        for (const auto& child : entry.node->children())
            stack.push_back({child.get(), entry.toParent * child->transform(), entry.opacity * child->opacity()});
        visit(*entry.node, entry.toParent, entry.opacity);
    }
}

} // namespace SceneVisibleNodes
