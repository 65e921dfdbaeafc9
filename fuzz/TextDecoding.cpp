// Undeclared text and numbers from files: decoding must accept any bytes without fault.
#include "Text/NumberText.h"
#include "Text/TextDecoding.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = TextDecoding::decodeUndeclared(bytes);
    // Bytes that are valid UTF-8 must come back identical, so a dropped or replaced character
    // traps; other bytes need only decode.
    if (TextDecoding::isValidUtf8(bytes) && text.toUtf8() != bytes)
        __builtin_trap();
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        double value = 0;
        const std::size_t used = NumberText::parseDouble(rest, value);
        // Where parsing uses 0 bytes, one is skipped anyway; without that step the loop would
        // never end.
        rest.remove_prefix(used > 0 ? used : 1);
    }
    return 0;
}
