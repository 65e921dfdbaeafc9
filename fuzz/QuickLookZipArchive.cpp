// The quick preview's ZIP reader: listing and reading every entry of any bytes.
#include "Import/ModelImportError.h"
#include "Zip/ZIPArchive.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace OvraneQuickLook;
    ThreeMFReadLimits limits;
    limits.maxModelBytes = 16 << 20;
    limits.maxTotalBytes = 32 << 20;
    const ZIPArchive archive({data, size}, limits);
    try {
        const QStringList names = archive.entryNames();
        for (qsizetype i = 0; i < names.size() && i < 8; ++i)
            archive.entryData(names[i]);
    } catch (const ModelImportError&) {
    }
    return 0;
}
