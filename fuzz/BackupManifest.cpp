// A backup file is outside input: the user can restore any file. Decoding must end in an
// error or a whole manifest, and restoring a decoded manifest into a catalogue (the restore
// plan: matching, links, defaults) must not fault, whatever the records hold.
#include "Backup/BackupManifest.h"
#include "Backup/BackupStore.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Store/CatalogSchema.h"

#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    auto manifest = BackupManifest::decode(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!manifest)
        return 0;
    (void)manifest->encoded();
    auto container = ModelContainer::open(CatalogSchema::schema(), StoreConfiguration::memory());
    auto store = BackupStore::open(folder.path());
    if (!container || !store)
        return 0;
    ModelContext& context = (*container)->mainContext();
    if (auto summary = store->restore(*manifest, context)) {
        (void)summary->message();
        (void)context.save();
        (void)store->restore(*manifest, context); // a second pass meets every record as present
    }
    return 0;
}
