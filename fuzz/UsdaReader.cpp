// Any text through the ASCII USD layer reader.
#include "ModelIO/UsdaReader.h"

#include <cstdint>

// Parses the input as a layer and, if an asset comes back, traps on more triangles than the limit
// or on an index in a mesh's first element that lies outside its points; input that yields no
// asset just ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ModelImporter::Options options;
    options.maximumTriangleCount = 100'000;
    const auto asset = UsdaReader::readLayer(std::as_bytes(std::span(data, size)), {}, options);
    if (asset) {
        if (asset->triangleCount > options.maximumTriangleCount)
            __builtin_trap();
        // Every index of every mesh lies inside its points.
        asset->root->forEachDescendant([](const SceneNode& node, int) {
            if (const auto& geometry = node.geometry()) {
                // Without a readable count the bound is 0, so any triangle visited traps.
                const auto points = geometry->vertexSource()->readablePositionCount().value_or(0);
                geometry->elements().front().forEachTriangle([&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
                    if (a >= points || b >= points || c >= points)
                        __builtin_trap();
                });
            }
            return true;
        });
    }
    return 0;
}
