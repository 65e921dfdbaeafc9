/*
 * Computes the deduplicator's plan and wraps it, so that callers test and apply it through
 * CatalogMergePlan alone.
 */
#include "Catalog/DuplicateMergePlan.h"

std::shared_ptr<CatalogMergePlan> DuplicateMergePlan::make(const QList<Object3D*>& objects,
                                                           const QList<Library*>& libraries, const QList<Tag*>& tags,
                                                           ModelContext& context)
{
    return std::make_shared<DuplicateMergePlan>(CatalogDeduplicator::plan(objects, libraries, tags, context));
}
