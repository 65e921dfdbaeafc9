// The parent's reader of the import worker's reply: the boundary a damaged or hostile worker
// writes to. Any bytes must end in an asset within the limits or an error, never a fault or an
// allocation beyond what the limits allow.
#include "ModelIO/ImportWorkerProtocol.h"

#include <cstdint>
#include <cstring>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::size_t at = 0;
    const ImportWorkerProtocol::Source source = [&](std::span<std::byte> bytes) {
        if (size - at < bytes.size())
            return false;
        std::memcpy(bytes.data(), data + at, bytes.size());
        at += bytes.size();
        return true;
    };
    // The bounds of a worker that read a file of 64 KiB with at most 100,000 triangles.
    const ImportWorkerProtocol::Limits limits = ImportWorkerProtocol::limits(100'000, 65'536);
    const auto asset = ImportWorkerProtocol::read(source, limits, QStringLiteral("/fuzz/model.obj"));
    if (asset && (!asset->root || asset->triangleCount < 0 || asset->triangleCount > limits.maximumTriangleCount))
        __builtin_trap();
    if (!asset && asset.error().description().isEmpty())
        __builtin_trap();
    return 0;
}
