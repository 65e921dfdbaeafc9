// ZIP central directories (USDZ packages), any bytes; the summary is built from the listing.
#include "Formats/USDZDetailsReader.h"
#include "Formats/ZipDirectoryReader.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto files = ZipDirectoryReader::entries(bytes);
    if (files && (files->empty() || files->size() > std::size_t(ZipDirectoryReader::maxEntries)))
        __builtin_trap();
    const auto details = USDZDetailsReader::read(bytes);
    if (bool(details) != bool(files))
        __builtin_trap();
    return 0;
}
