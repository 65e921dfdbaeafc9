#include "Settings/CatalogueUsage.h"

#include "ImportExport/BackgroundTask.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Store/Library.h"
#include "Store/Object3D.h"

Result<CatalogueUsage, PersistenceError> CatalogueUsage::read(ModelContext& context, int parts)
{
    CatalogueUsage usage;
    if (parts & int(Parts::tags)) {
        FetchDescriptor<Object3D> descriptor;
        descriptor.propertiesToFetch = {Object3D::Property::tags};
        auto objects = context.fetch<Object3D>(descriptor);
        if (!objects)
            return fail(objects.error());
        usage.objectCount = objects->size();
        QSet<QString> seen;
        for (Object3D* object : std::as_const(*objects)) {
            const QStringList tags = object->tags();
            if (tags.isEmpty())
                continue;
            seen.clear();
            const PersistentIdentifier identifier = object->persistentModelID();
            for (const QString& tag : tags) {
                usage.usedTagNames.insert(tag);
                const QString folded = tag.toLower();
                if (!seen.contains(folded)) {
                    seen.insert(folded);
                    usage.objectsByTag[folded].append(identifier);
                }
            }
        }
    }
    if (parts & int(Parts::libraries)) {
        auto libraries = context.fetch<Library>();
        if (!libraries)
            return fail(libraries.error());
        for (Library* library : std::as_const(*libraries))
            usage.libraryCounts.insert(library->persistentModelID(), int(library->objects().size()));
    }
    return usage;
}

QFuture<std::shared_ptr<Result<CatalogueUsage, PersistenceError>>> CatalogueUsage::readInBackground(ModelContainer& container,
                                                                                                    int parts)
{
    ModelContainer* store = &container;
    return BackgroundTask::run([store, parts]() -> Result<CatalogueUsage, PersistenceError> {
        auto context = store->makeContext();
        if (!context)
            return fail(context.error());
        return read(**context, parts);
    });
}
