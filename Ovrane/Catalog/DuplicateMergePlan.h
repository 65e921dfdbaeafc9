#pragma once

#include "Catalog/CatalogMergePlan.h"
#include "Cloud/CatalogDeduplicator.h"

#include <QList>

#include <memory>

class Library;
class ModelContext;
class Object3D;
class Tag;

// The catalogue deduplicator's plan, as the catalogue state merges it.
class DuplicateMergePlan final : public CatalogMergePlan {
public:
    explicit DuplicateMergePlan(CatalogDeduplicator::Plan plan) : m_plan(std::move(plan)) {}

    // The plan over the state's objects, libraries and tags and the context's profiles and
    // spools: what CatalogImports::duplicatePlan answers.
    static std::shared_ptr<CatalogMergePlan> make(const QList<Object3D*>& objects, const QList<Library*>& libraries,
                                                  const QList<Tag*>& tags, ModelContext& context);

    bool isEmpty() const override { return m_plan.isEmpty(); }
    void apply(ModelContext& context) const override { CatalogDeduplicator::apply(m_plan, context); }

private:
    CatalogDeduplicator::Plan m_plan;
};
