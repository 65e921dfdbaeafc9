// The main model part of a 3MF package: XML, any bytes.
#include "Formats/ThreeMFModelReader.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto info = ThreeMFModelReader::read(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (info)
        for (const auto& entry : info->metadata)
            if (entry.value.isEmpty())
                __builtin_trap();
    return 0;
}
