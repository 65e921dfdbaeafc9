// Any bytes through the model importer as OBJ, PLY or COLLADA, chosen by the first byte.
#include "ModelIO/ModelImporter.h"

#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const QString extensions[] = {QStringLiteral("obj"), QStringLiteral("ply"), QStringLiteral("dae")};
    const QString& extension = extensions[data[0] % 3];
    ModelImporter::Options options;
    options.maximumTriangleCount = 4'000'000;
    const auto asset = ModelImporter::importData(std::as_bytes(std::span(data + 1, size - 1)), extension, options);
    if (asset && (!asset->root || asset->triangleCount < 0 || asset->triangleCount > options.maximumTriangleCount))
        __builtin_trap();
    return 0;
}
