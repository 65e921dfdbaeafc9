// A drop brings bytes under the catalogue's own content type, which any program on the desktop
// can offer: reading them must give a whole list of identifiers or nothing, and a payload read
// back from its own encoding is the same payload.
#include "CatalogWindow/DraggedObjectIDs.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto payload = DraggedObjectIDs::fromJson(bytes)) {
        for (const PersistentIdentifier& id : payload->ids)
            if (!PersistentIdentifier::fromText(id.toText()))
                __builtin_trap();
        const auto again = DraggedObjectIDs::fromJson(payload->toJson());
        if (!again || again->ids != payload->ids)
            __builtin_trap();
        // Nothing resolves in an empty catalogue.
        if (!payload->resolve({}).isEmpty())
            __builtin_trap();
    }
    return 0;
}
