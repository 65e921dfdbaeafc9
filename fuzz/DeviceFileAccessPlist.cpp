// The device file store's reader of its property list: any bytes end in entries or an error.
// Entries read back must survive a write and a second read unchanged.
#include "FileAccess/DeviceFileAccess.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    auto entries = DeviceFileAccess::decode(bytes);
    if (!entries)
        return 0;
    auto again = DeviceFileAccess::decode(DeviceFileAccess::encode(*entries));
    if (!again || *again != *entries)
        __builtin_trap();
    return 0;
}
