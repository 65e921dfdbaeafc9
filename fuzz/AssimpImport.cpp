// Any bytes through the model importer's file road, where a worker process runs the importer
// library: written to disk as OBJ, PLY, COLLADA or OFF (chosen by the first byte). Whatever
// follows the first line "@@@" is written beside the model as "model.mtl", the material
// library an OBJ names with "mtllib model.mtl".
#include "ModelIO/ModelImporter.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <string_view>

namespace {

bool write(const QString& path, std::string_view bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const QString extensions[] = {QStringLiteral("obj"), QStringLiteral("ply"), QStringLiteral("dae"), QStringLiteral("off")};
    static QTemporaryDir folder;
    const QString& extension = extensions[data[0] % 4];
    std::string_view model(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string_view companion;
    if (const std::size_t split = model.find("@@@\n"); split != std::string_view::npos && (split == 0 || model[split - 1] == '\n')) {
        companion = model.substr(split + 4);
        model = model.substr(0, split);
    }
    const QString path = folder.filePath(QStringLiteral("model.") + extension);
    const QString library = folder.filePath(QStringLiteral("model.mtl"));
    QFile::remove(library);
    if (!write(path, model) || (!companion.empty() && !write(library, companion)))
        return 0;

    ModelImporter::Options options;
    options.maximumTriangleCount = 4'000'000;
    options.timeLimit = std::chrono::seconds(10);
    const auto asset = ModelImporter::importFile(path, options);
    if (asset && (!asset->root || asset->triangleCount < 0 || asset->triangleCount > options.maximumTriangleCount))
        __builtin_trap();
    if (!asset && asset.error().description().isEmpty())
        __builtin_trap();
    return 0;
}
