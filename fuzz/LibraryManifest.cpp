// Any bytes as a library export's manifest: the strict decoder gives a whole manifest or an
// error, and a manifest it accepts survives being written and read again unchanged.
#include "ImportExport/Manifest.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto decoded = Manifest::decode(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (decoded) {
        const auto again = Manifest::decode(decoded->encode());
        if (!again || !(*again == *decoded))
            __builtin_trap();
    }
    return 0;
}
