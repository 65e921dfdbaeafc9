#include "Settings/CatalogueUsage.h"

#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Store/Library.h"
#include "Settings/SettingsServices.h"
#include "Store/Object3D.h"

Result<CatalogueUsage, PersistenceError> CatalogueUsage::read(ModelContext& context, int parts)
{
    CatalogueUsage usage;
    const QString store = context.storeIdentifier();
    if (parts & int(Parts::tags)) {
        // One column of every row: no record is made for the 100,000 objects.
        QSet<QString> seen;
        auto scanned = context.forEachStoredValue(QString::fromLatin1(Object3D::entityName), QStringLiteral("tags"),
                                                  [&](qint64 key, const QVariant& value) {
                                                      ++usage.objectCount;
                                                      const QStringList tags = value.toStringList();
                                                      if (tags.isEmpty())
                                                          return;
                                                      seen.clear();
                                                      const PersistentIdentifier identifier{store, QString::fromLatin1(Object3D::entityName), key};
                                                      for (const QString& tag : tags) {
                                                          usage.usedTagNames.insert(tag);
                                                          const QString folded = tag.toLower();
                                                          if (!seen.contains(folded)) {
                                                              seen.insert(folded);
                                                              usage.objectsByTag[folded].append(identifier);
                                                          }
                                                      }
                                                  });
        if (!scanned)
            return fail(scanned.error());
    }
    if (parts & int(Parts::libraries)) {
        auto counts = context.storedRelationshipCounts(QString::fromLatin1(Library::entityName), QStringLiteral("objects"));
        if (!counts)
            return fail(counts.error());
        for (auto it = counts->cbegin(); it != counts->cend(); ++it)
            usage.libraryCounts.insert(PersistentIdentifier{store, QString::fromLatin1(Library::entityName), it.key()}, int(it.value()));
    }
    return usage;
}

void CatalogueUsage::readInBackground(ModelContainer& container, int parts, QObject* receiver,
                                      std::function<void(Result<CatalogueUsage, PersistenceError>)> done)
{
    ModelContainer* store = &container;
    runForReceiver(
        receiver,
        [store, parts]() -> Result<CatalogueUsage, PersistenceError> {
            auto context = store->makeContext();
            if (!context)
                return fail(context.error());
            return read(**context, parts);
        },
        std::move(done));
}
