#pragma once

class ModelContext;

// A plan that merges the catalogue's duplicate records (tags, libraries, objects, spools,
// printer profiles) into one each, made by the catalogue deduplicator (DuplicateMergePlan);
// the catalogue state applies it and saves.
class CatalogMergePlan {
public:
    virtual ~CatalogMergePlan() = default;
    virtual bool isEmpty() const = 0;
    // Applies the merge to the context's records, without saving.
    virtual void apply(ModelContext& context) const = 0;
};
