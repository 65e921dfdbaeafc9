// STL bytes of any shape: the three readings and the inspection of what they give must end in
// an error or a whole mesh, never a fault, and never a NaN measure.
#include "Geometry/MeshInspector.h"
#include "ModelFiles/STLMeshReader.h"

#include <cmath>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    auto read = STLMeshReader::readVertices(bytes);
    if (!read)
        return 0;
    if (read->second.empty() || read->second.size() % 9 != 0)
        __builtin_trap();
    const auto node = SceneNode::make(STLMeshReader::makeGeometry(std::move(read->second)));
    const auto inspection = MeshInspector::inspect(*node, MeshInspector::withTopology);
    if (!inspection || std::isnan(inspection->surfaceAreaMM2) || std::isnan(inspection->signedVolumeMM3)
        || std::isnan(inspection->dimensions.width))
        __builtin_trap();
    (void)STLMeshReader::headerText(bytes.first(std::min<size_t>(size, 80)));
    (void)STLMeshReader::solidName(bytes);
    return 0;
}
