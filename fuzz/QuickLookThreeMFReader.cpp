// The quick preview's 3MF reader. The first byte chooses the road: a whole package as given,
// or the rest as the XML of the main model part inside a package (so the fuzzer reaches the
// model parse without having to find valid ZIP bytes first). The package is written by the
// tests' own small ZIP writer.
#include "Analysis/MeshAnalyzer.h"
#include "Import/ModelImportError.h"
#include "ThreeMF/ThreeMFReader.h"

#include <QByteArray>

#include "../tests/OvraneQuickLook/Readers/ZipWriter.h"

#include <cstddef>
#include <cstdint>


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace OvraneQuickLook;
    if (size < 1)
        return 0;
    ThreeMFReadLimits limits;
    limits.maxModelBytes = 16 << 20;
    limits.maxTotalBytes = 32 << 20;
    limits.maxVertexCount = 200000;
    limits.maxTriangleCount = 200000;
    limits.maxPlacementCount = 20000;
    QByteArray package;
    if (data[0] & 1)
        package = ZipWriter::write({{"3D/3dmodel.model", QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)), 0}});
    else
        package = QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    try {
        const MeshData mesh = ThreeMFReader::readThreeMF(
            {reinterpret_cast<const uint8_t*>(package.constData()), size_t(package.size())}, limits);
        MeshAnalyzer::analyze(mesh.vertices, mesh.triangles, mesh.format, mesh.metadata, mesh.configurationFiles);
    } catch (const ModelImportError&) {
    }
    return 0;
}
