// glTF JSON and GLB containers, any bytes.
#include "Formats/GLTFDetailsReader.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto details = GLTFDetailsReader::read(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (details && details->nodeCount < 0)
        __builtin_trap();
    return 0;
}
