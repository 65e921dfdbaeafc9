// The quick preview's 3MF reader. The first byte chooses the road: a whole package as given,
// or the rest as the XML of the main model part inside a package (so the fuzzer reaches the
// model parse without having to find valid ZIP bytes first).
#include "Analysis/MeshAnalyzer.h"
#include "Import/ModelImportError.h"
#include "ThreeMF/ThreeMFReader.h"

#include <QByteArray>

#include <zlib.h>

#include <cstddef>
#include <cstdint>

namespace {

void put(QByteArray& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// One stored entry named 3D/3dmodel.model.
QByteArray storedPackage(const QByteArray& model)
{
    const QByteArray name = "3D/3dmodel.model";
    const auto crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(model.constData()), uInt(model.size())));
    QByteArray out;
    put(out, 0x04034B50, 4); put(out, 20, 2); put(out, 0, 2); put(out, 0, 2); put(out, 0, 4);
    put(out, crc, 4); put(out, uint32_t(model.size()), 4); put(out, uint32_t(model.size()), 4);
    put(out, uint32_t(name.size()), 2); put(out, 0, 2);
    out.append(name).append(model);
    const auto directory = uint32_t(out.size());
    put(out, 0x02014B50, 4); put(out, 20, 2); put(out, 20, 2); put(out, 0, 2); put(out, 0, 2); put(out, 0, 4);
    put(out, crc, 4); put(out, uint32_t(model.size()), 4); put(out, uint32_t(model.size()), 4);
    put(out, uint32_t(name.size()), 2); put(out, 0, 2); put(out, 0, 2); put(out, 0, 2); put(out, 0, 2); put(out, 0, 4);
    put(out, 0, 4);
    out.append(name);
    const auto directorySize = uint32_t(out.size()) - directory;
    put(out, 0x06054B50, 4); put(out, 0, 2); put(out, 0, 2); put(out, 1, 2); put(out, 1, 2);
    put(out, directorySize, 4); put(out, directory, 4); put(out, 0, 2);
    return out;
}

} // namespace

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
        package = storedPackage(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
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
