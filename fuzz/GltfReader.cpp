// glTF and GLB bytes of any shape, written to a file beside a small buffer file: the reader
// must end in an error or whole parts within the limits, never a fault.
#include "Geometry/ModelLoadingLimits.h"
#include "ModelFiles/GLTFMeshReader.h"
#include "ModelFiles/SceneLoader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static const QString path = [] {
        QFile bin(dir.filePath(QStringLiteral("data.bin")));
        if (bin.open(QIODevice::WriteOnly)) {
            const float p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
            const std::uint32_t i[3] = {0, 1, 2};
            bin.write(reinterpret_cast<const char*>(p), sizeof p);
            bin.write(reinterpret_cast<const char*>(i), sizeof i);
        }
        return dir.filePath(QStringLiteral("model.gltf"));
    }();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    const auto parts = GLTFMeshReader::loadParts(path);
    if (!parts)
        return 0;
    std::int64_t triangles = 0;
    for (const auto& part : *parts) {
        if (!part.node || part.node->parent())
            __builtin_trap();
        triangles += SceneLoader::triangleCount(*part.node);
    }
    if (triangles < 1 || triangles > ModelLoadingLimits::maximumTriangleCount)
        __builtin_trap();
    return 0;
}
