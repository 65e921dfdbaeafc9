#include "Preview/ModelImporter.h"

#include "Analysis/MeshAnalyzer.h"
#include "Import/FreshPages.h"
#include "Import/ModelImportError.h"
#include "Import/ParallelChunks.h"
#include "Import/RecentVertexWelder.h"
#include "STL/STLReader.h"
#include "ThreeMF/ThreeMFReader.h"

#include <QFile>
#include <QFileInfo>

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace OvraneQuickLook::ModelImporter {

namespace {

constexpr int64_t triangleLimit = 5000000;
// The largest STL file the readers take: a binary file of the most triangles, or text of the
// length the text reader accepts. Anything longer is refused by its size alone, before a byte of
// it is mapped (a sparse file can claim terabytes).
constexpr int64_t stlByteLimit = std::max<int64_t>(84 + 50 * triangleLimit, triangleLimit * 250 / 4);
// The largest 3MF package: the parts a preview reads hold at most maxTotalBytes once inflated,
// and a package may carry as much again besides them (thumbnails, textures, a slicer's files).
// A longer file is refused by its size alone, before anything is mapped.
constexpr int64_t threeMFByteLimit = 2 * ThreeMFReadLimits{}.maxTotalBytes;

// The file's bytes, mapped; read in whole at once when the reader goes through all of them (one
// call, not one page fault per page), else page by page as the reader touches them (a ZIP
// package is read from its end, then only the parts asked for). Only regular files are read,
// so a pipe or a device never blocks.
class FileBytes {
public:
    enum class Reading { whole, asTouched };

    FileBytes(const QString& path, int64_t maximumSize, Reading reading) : file_(path)
    {
        const QFileInfo info(path);
        if (!info.exists())
            throw ModelImportError::unreadable(QStringLiteral("le fichier n’existe pas"));
        if (!info.isFile())
            throw ModelImportError::unreadable(QStringLiteral("ce n’est pas un fichier ordinaire"));
        if (!file_.open(QIODevice::ReadOnly))
            throw ModelImportError::unreadable(file_.errorString());
        if (file_.size() > maximumSize) // measured on the open file, which the mapping reads
            throw ModelImportError::tooLarge();
        size_ = static_cast<size_t>(file_.size());
        if (size_ == 0)
            return;
        void* mapped = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | (reading == Reading::whole ? MAP_POPULATE : 0), file_.handle(), 0);
        if (mapped != MAP_FAILED) {
            data_ = static_cast<const uint8_t*>(mapped);
            return;
        }
        copy_ = file_.readAll();
        if (static_cast<size_t>(copy_.size()) != size_)
            throw ModelImportError::unreadable(file_.errorString());
        data_ = reinterpret_cast<const uint8_t*>(copy_.constData());
    }
    ~FileBytes()
    {
        if (data_ && copy_.isNull())
            munmap(const_cast<uint8_t*>(data_), size_);
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    std::span<const uint8_t> bytes() const { return {data_, data_ ? size_ : 0}; }

private:
    QFile file_;
    size_t size_ = 0;
    const uint8_t* data_ = nullptr;
    QByteArray copy_;
};

void setBounds(ModelGeometry& geometry, const MeshAnalyzer::TriangleMeasure& measure)
{
    if (measure.count > 0) {
        geometry.boundsMin = measure.low;
        geometry.boundsMax = measure.high;
    }
}

// A binary STL straight from the file's bytes to the analysis and the geometry to draw, in
// one pass split across the processors; no mesh in between.
ImportedModel importBinarySTL(std::span<const uint8_t> data, uint32_t count, bool buildGeometry,
                              const CancellationFlag& cancellation)
{
    using MeshAnalyzer::TriangleMeasure;
    const size_t chunks = ParallelChunks::chunkCount(count, 1 << 16);
    struct Chunk {
        TriangleMeasure measure;
        uint32_t vertexCount = 0;
    };
    std::vector<Chunk> results(chunks);
    ModelGeometry geometry;
    if (buildGeometry) {
        // Each chunk writes from its own first triangle on: at most nine floats and three
        // indices per triangle; the gaps close afterwards.
        geometry.positions.resize(size_t(count) * 9);
        geometry.indices.resize(size_t(count) * 3);
    }
    ParallelChunks::run(count, chunks, [&](size_t chunk, size_t begin, size_t end) noexcept {
        if (isCancelled(cancellation))
            return;
        Chunk result;
        std::optional<RecentVertexWelder> welder;
        if (buildGeometry) {
            prefaultForWriting(geometry.indices.data() + begin * 3, (end - begin) * 3 * sizeof(uint32_t));
            welder.emplace(geometry.positions.data() + begin * 9, geometry.indices.data() + begin * 3);
        }
        for (size_t i = begin; i < end; ++i) {
            Vertex corners[3];
            STLReader::binaryCorners(data, i, corners);
            if (!MeshAnalyzer::isFinite(corners[0]) || !MeshAnalyzer::isFinite(corners[1]) || !MeshAnalyzer::isFinite(corners[2]))
                continue;
            result.measure.add(corners[0], corners[1], corners[2]);
            if (welder)
                welder->addTriangle(corners);
        }
        result.vertexCount = welder ? welder->vertexCount() : 0;
        results[chunk] = result;
    });
    if (isCancelled(cancellation))
        throw ModelImportError::cancelled();

    TriangleMeasure total;
    uint32_t vertices = 0;
    for (size_t chunk = 0; chunk < chunks; ++chunk) {
        const Chunk& result = results[chunk];
        if (buildGeometry && result.vertexCount > 0) {
            // Each chunk numbered its vertices from zero and began at its first triangle.
            const size_t first = count * chunk / chunks;
            std::memmove(geometry.positions.data() + size_t(vertices) * 3, geometry.positions.data() + first * 9,
                         size_t(result.vertexCount) * 3 * sizeof(float));
            uint32_t* indices = geometry.indices.data();
            for (size_t k = 0; k < size_t(result.measure.count) * 3; ++k)
                indices[size_t(total.count) * 3 + k] = indices[first * 3 + k] + vertices;
        }
        total.merge(result.measure);
        vertices += result.vertexCount;
    }
    ImportedModel model;
    model.analysis = MeshAnalyzer::finish(total, QStringLiteral("STL"), {}, {});
    if (buildGeometry) {
        geometry.positions.resize(size_t(vertices) * 3);
        geometry.indices.resize(size_t(total.count) * 3);
        setBounds(geometry, total);
        model.geometry = std::move(geometry);
    }
    return model;
}

} // namespace

ModelGeometry makeGeometry(const std::vector<Vertex>& vertices, const std::vector<MeshData::Triangle>& triangles)
{
    ModelGeometry geometry;
    geometry.positions.resize(triangles.size() * 9);
    geometry.indices.resize(triangles.size() * 3);
    RecentVertexWelder welder(geometry.positions.data(), geometry.indices.data());
    MeshAnalyzer::TriangleMeasure measure;
    for (const MeshData::Triangle& t : triangles) {
        if (!MeshAnalyzer::isValidTriangle(vertices, t))
            continue;
        const Vertex corners[3] = {vertices[size_t(t.first)], vertices[size_t(t.second)], vertices[size_t(t.third)]};
        measure.add(corners[0], corners[1], corners[2]);
        welder.addTriangle(corners);
    }
    geometry.positions.resize(size_t(welder.vertexCount()) * 3);
    geometry.indices.resize(size_t(measure.count) * 3);
    setBounds(geometry, measure);
    return geometry;
}

ImportedModel importModel(const QString& path, const CancellationFlag& cancellation, bool buildGeometry)
{
    const QString extension = QFileInfo(path).suffix();
    const QString lowered = extension.toLower();
    if (lowered != QLatin1String("3mf") && lowered != QLatin1String("stl"))
        throw ModelImportError::unsupportedFormat(extension);

    const bool stl = lowered == QLatin1String("stl");
    const FileBytes file(path, stl ? stlByteLimit : threeMFByteLimit, stl ? FileBytes::Reading::whole : FileBytes::Reading::asTouched);
    if (stl)
        return importSTL(file.bytes(), cancellation, buildGeometry);
    return importMesh(ThreeMFReader::readThreeMF(file.bytes(), ThreeMFReadLimits{}, cancellation), cancellation, buildGeometry);
}

ImportedModel importSTL(std::span<const uint8_t> bytes, const CancellationFlag& cancellation, bool buildGeometry)
{
    if (const auto count = STLReader::binaryTriangleCount(bytes, triangleLimit))
        return importBinarySTL(bytes, *count, buildGeometry, cancellation);
    return importMesh(STLReader::readASCIISTL(bytes, triangleLimit, cancellation), cancellation, buildGeometry);
}

ImportedModel importMesh(const MeshData& mesh, const CancellationFlag& cancellation, bool buildGeometry)
{
    if (isCancelled(cancellation))
        throw ModelImportError::cancelled();
    ImportedModel model;
    model.analysis = MeshAnalyzer::analyze(mesh.vertices, mesh.triangles, mesh.format, mesh.metadata, mesh.configurationFiles);
    if (buildGeometry)
        model.geometry = makeGeometry(mesh.vertices, mesh.triangles);
    return model;
}

} // namespace OvraneQuickLook::ModelImporter
