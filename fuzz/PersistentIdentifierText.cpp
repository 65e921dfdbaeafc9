// Record identifiers arrive as text in drag-and-drop payloads from any program: reading one
// must give a valid identifier or nothing, and an identifier read back from its own text is
// the same identifier.
#include "Persistence/PersistentIdentifier.h"
#include "Store/Tag.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto identifier = PersistentIdentifier::fromText(text)) {
        if (!identifier->isValid())
            __builtin_trap();
        const auto again = PersistentIdentifier::fromText(identifier->toText());
        if (!again || !(*again == *identifier))
            __builtin_trap();
    }
    // Tag colours are typed by the user and restored from backups.
    if (const auto color = Tag::colorFromHex(text)) {
        if (Tag::colorFromHex(Tag::hexString(*color)) != color)
            __builtin_trap();
    }
    return 0;
}
