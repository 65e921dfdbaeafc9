// Slicer settings files from 3MF packages: JSON or key = value text, any bytes.
#include "Formats/ThreeMFDetails.h"
#include "Formats/ThreeMFSettingsReader.h"

#include <cstdint>

// Reads the input as settings entries, builds a details record from them, and traps when the entry
// limit, the value length bound or the split between recognized and other settings does not hold.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto entries = ThreeMFSettingsReader::entries(bytes, QStringLiteral("Metadata/settings.config"), 50);
    if (entries.size() > 50)
        __builtin_trap();
    for (const auto& entry : entries)
        if (entry.value.size() > 2 * ThreeMFSettingsReader::maxValueLength + 1)
            __builtin_trap();
    const ThreeMFDetails details(QStringLiteral("millimeter"), 0, 0, {}, entries, {});
    // An entry dropped or filed in both lists would change this sum.
    if (details.recognizedSettings.size() + details.otherSettings.size() != entries.size())
        __builtin_trap();
    return 0;
}
