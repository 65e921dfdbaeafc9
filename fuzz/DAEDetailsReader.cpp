// COLLADA text, any bytes.
#include "Formats/DAEDetailsReader.h"

#include <cstdint>

// Reads the input in place and traps on an impossible geometry count.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto details = DAEDetailsReader::read(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    // Each geometry takes up some text, so the input's size bounds the count.
    if (details && (details->geometryCount < 0 || qsizetype(details->geometryCount) > qsizetype(size)))
        __builtin_trap();
    return 0;
}
