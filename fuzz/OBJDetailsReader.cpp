// OBJ text, any bytes.
#include "Formats/OBJDetailsReader.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto details = OBJDetailsReader::read(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    // Refused text passes; accepted details must keep the listed group names within their cap and
    // count no more polygon faces than faces.
    if (details && (details->groupNames.size() > OBJDetailsReader::maxListedNames ||
                    details->polygonFaceCount > details->faceCount))
        __builtin_trap();
    return 0;
}
