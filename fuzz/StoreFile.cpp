// A store file that is not what the program wrote (damaged, edited by hand, from another
// program, or of an earlier version that the migration brings up to date): opening it as the
// application does must end in an error or a container, and reading every record and property
// of it must not fault, whatever the columns hold.
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Store/CatalogSchema.h"
#include "Store/OvraneMigrationPlan.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("fuzz.store"));
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    StoreConfiguration configuration = StoreConfiguration::file(path);
    configuration.busyTimeoutMilliseconds = 0;
    auto container = ModelContainer::open(OvraneMigrationPlan::currentSchema(), configuration,
                                          OvraneMigrationPlan::plan().step());
    if (!container)
        return 0;
    ModelContext& context = (*container)->mainContext();
    for (const EntityDescription& entity : CatalogSchema::schema().entities()) {
        auto records = context.fetchRecords(entity.name, FetchDescriptor<>::sorted({{0, true}}));
        if (!records)
            continue;
        for (Record* record : *records) {
            for (int p = 0; p < entity.propertyCount(); ++p) {
                if (entity.property(p).isRelationship) {
                    if (entity.property(p).relationship.toMany)
                        (void)record->relatedRecords(p);
                    else
                        (void)record->relatedRecord(p);
                } else {
                    (void)record->value(p);
                }
            }
        }
        if (!records->isEmpty()) {
            context.deleteRecord(records->first());
            (void)context.save();
        }
    }
    return 0;
}
