// PLY headers, any bytes.
#include "Formats/PLYDetailsReader.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto details = PLYDetailsReader::read(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    // A refused header passes, but an accepted one must name its encoding.
    if (details && details->encoding.isEmpty())
        __builtin_trap();
    // Results are dropped: these calls only have to finish without a fault.
    if (details)
        (void)details->hasVertexColors(), (void)details->faceCount();
    return 0;
}
