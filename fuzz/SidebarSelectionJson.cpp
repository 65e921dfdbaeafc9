// A window's sidebar scope is restored from JSON text kept in its saved state, which any
// program can edit: reading it must give a selection or nothing, and a selection read back
// from its own text is the same selection.
#include "Catalog/SidebarSelection.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto selection = SidebarSelection::fromJsonString(text)) {
        const auto again = SidebarSelection::fromJsonString(selection->jsonString());
        if (!again || !(*again == *selection) || qHash(*again) != qHash(*selection))
            __builtin_trap();
    }
    return 0;
}
