// The quick preview's STL readers, binary then text as the import tries them, and the
// geometry and analysis of what they read: through the mesh, and in the one-pass road the
// import takes for a binary file.
#include "Analysis/MeshAnalyzer.h"
#include "Import/ModelImportError.h"
#include "Preview/ModelImporter.h"
#include "STL/STLReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace OvraneQuickLook;
    try {
        std::optional<MeshData> mesh = STLReader::readBinarySTL({data, size}, 100000);
        if (!mesh)
            mesh = STLReader::readASCIISTL({data, size}, 100000);
        MeshAnalyzer::analyze(mesh->vertices, mesh->triangles, mesh->format, mesh->metadata, mesh->configurationFiles);
        ModelImporter::makeGeometry(mesh->vertices, mesh->triangles);
    } catch (const ModelImportError&) {
    }
    try {
        const ImportedModel model = ModelImporter::importSTL({data, size});
        // Every index names a vertex.
        for (const uint32_t index : model.geometry.indices)
            if (size_t(index) >= model.geometry.vertexCount())
                __builtin_trap();
    } catch (const ModelImportError&) {
    }
    return 0;
}
