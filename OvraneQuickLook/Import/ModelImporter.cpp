/*
 * Takes a model file from its path to an analysis and, if wanted, the positions to draw.
 * importModel picks the route by extension: a binary STL is measured and copied straight from the
 * file's bytes on several threads, while a 3MF or ASCII STL first becomes a MeshData that is
 * analysed and then expanded by makeGeometry. Both routes fill a TriangleMeasure and drop the
 * triangles whose corners are not finite, so the count, the box and the drawn positions agree.
 * Failures and cancellation leave as ModelImportError.
 */
#include "Import/ModelImporter.h"

#include "Analysis/MeshAnalyzer.h"
#include "Import/FreshPages.h"
#include "Import/ModelImportError.h"
#include "Import/ParallelChunks.h"
#include "STL/STLReader.h"
#include "ThreeMF/ThreeMFReader.h"

#include <QFile>
#include <QFileInfo>

#include <sys/mman.h>

#include <cstring>

namespace OvraneQuickLook::ModelImporter {

namespace {

// Passed to both STL routes. At this many triangles the positions alone take 5,000,000 × 36 bytes,
// or 180 MB.
constexpr int64_t triangleLimit = 5000000;

// The file's bytes, mapped and read in whole at once (one call, not one page fault per page);
// only regular files are read, so a pipe or a device never blocks.
class FileBytes {
public:
    explicit FileBytes(const QString& path) : file_(path)
    {
        const QFileInfo info(path);
        if (!info.exists())
            throw ModelImportError::unreadable(QStringLiteral("le fichier n’existe pas"));
        if (!info.isFile())
            throw ModelImportError::unreadable(QStringLiteral("ce n’est pas un fichier ordinaire"));
        if (!file_.open(QIODevice::ReadOnly))
            throw ModelImportError::unreadable(file_.errorString());
        size_ = static_cast<size_t>(file_.size());
        // mmap refuses a length of zero, so an empty file keeps data_ null and bytes() gives an
        // empty span.
        if (size_ == 0)
            return;
        void* mapped = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file_.handle(), 0);
        if (mapped != MAP_FAILED) {
            data_ = static_cast<const uint8_t*>(mapped);
            return;
        }
        // Some file systems cannot map a file; the bytes are then read into copy_, which has to
        // stay alive and unchanged because data_ points into it. A short read counts as a failure.
        copy_ = file_.readAll();
        if (static_cast<size_t>(copy_.size()) != size_)
            throw ModelImportError::unreadable(file_.errorString());
        data_ = reinterpret_cast<const uint8_t*>(copy_.constData());
    }
    ~FileBytes()
    {
        // A null copy_ means that data_ came from mmap; otherwise the QByteArray frees its own
        // memory.
        if (data_ && copy_.isNull())
            munmap(const_cast<uint8_t*>(data_), size_);
    }
    // A copy would unmap the same pages a second time.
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
    // With no triangle counted, low and high are still infinite; the box keeps its zeros.
    if (measure.count > 0) {
        geometry.boundsMin = measure.low;
        geometry.boundsMax = measure.high;
    }
}

// A binary STL straight from the file's bytes to the analysis and the positions to draw, in
// one pass split across the processors; no mesh in between.
ImportedModel importBinarySTL(std::span<const uint8_t> data, uint32_t count, bool buildGeometry,
                              const CancellationFlag& cancellation)
{
    using MeshAnalyzer::TriangleMeasure;
    // Fewer than 131072 triangles stay in one chunk on the calling thread. 200000 make three, if
    // there are that many processors, starting at triangles 0, 66666 and 133333.
    const size_t chunks = ParallelChunks::chunkCount(count, 1 << 16);
    std::vector<TriangleMeasure> measures(chunks);
    ModelGeometry geometry;
    if (buildGeometry)
        geometry.positions.resize(size_t(count) * 9);
    // Taken after the resize, which may move the buffer. Each chunk writes only to its own range
    // of it and to its own element of measures, so no lock is needed.
    float* const positions = geometry.positions.data();
    ParallelChunks::run(count, chunks, [&](size_t chunk, size_t begin, size_t end) noexcept {
        // Polled once per chunk. A chunk that stops here leaves an empty measure, and the check
        // after the run throws before the measures are merged.
        if (isCancelled(cancellation))
            return;
        TriangleMeasure measure;
        float* out = buildGeometry ? positions + begin * 9 : nullptr;
        if (out)
            prefaultForWriting(out, (end - begin) * 9 * sizeof(float));
        for (size_t i = begin; i < end; ++i) {
            Vertex corners[3];
            STLReader::binaryCorners(data, i, corners);
            // A skipped triangle does not advance out, so the kept ones stay packed at the front
            // of the chunk's range.
            if (!MeshAnalyzer::isFinite(corners[0]) || !MeshAnalyzer::isFinite(corners[1]) || !MeshAnalyzer::isFinite(corners[2]))
                continue;
            measure.add(corners[0], corners[1], corners[2]);
            if (out) {
                std::memcpy(out, corners, sizeof corners);
                out += 9;
            }
        }
        measures[chunk] = measure;
    });
    if (isCancelled(cancellation))
        throw ModelImportError::cancelled();

    TriangleMeasure total;
    // Closes the gaps in ascending order. If the first of three chunks of 200000 triangles dropped
    // two, the second moves from triangle 66666 to 66664. Source and destination can overlap,
    // hence memmove, and the destination never reaches a chunk still to be moved. The merge comes
    // last because total.count is the destination.
    for (size_t chunk = 0; chunk < chunks; ++chunk) {
        // A chunk that skipped triangles left a gap before the next one's positions.
        if (buildGeometry && total.count != int64_t(count * chunk / chunks))
            std::memmove(positions + total.count * 9, positions + count * chunk / chunks * 9,
                         size_t(measures[chunk].count) * 9 * sizeof(float));
        total.merge(measures[chunk]);
    }
    ImportedModel model;
    model.analysis = MeshAnalyzer::finish(total, QStringLiteral("STL"), {}, {});
    if (buildGeometry) {
        // Cuts off the tail left by skipped triangles; this never grows the buffer.
        geometry.positions.resize(size_t(total.count) * 9);
        setBounds(geometry, total);
        model.geometry = std::move(geometry);
    }
    return model;
}

} // namespace

// Writes out three corners per triangle, so a vertex shared by six triangles appears six times.
// The validity test is the one analyze uses, which keeps the drawn triangles equal to the counted
// ones.
ModelGeometry makeGeometry(const std::vector<Vertex>& vertices, const std::vector<MeshData::Triangle>& triangles)
{
    ModelGeometry geometry;
    geometry.positions.reserve(triangles.size() * 9);
    MeshAnalyzer::TriangleMeasure measure;
    for (const MeshData::Triangle& t : triangles) {
        if (!MeshAnalyzer::isValidTriangle(vertices, t))
            continue;
        const Vertex& a = vertices[size_t(t.first)];
        const Vertex& b = vertices[size_t(t.second)];
        const Vertex& c = vertices[size_t(t.third)];
        measure.add(a, b, c);
        for (const Vertex* v : {&a, &b, &c})
            geometry.positions.insert(geometry.positions.end(), v->begin(), v->end());
    }
    setBounds(geometry, measure);
    return geometry;
}

ImportedModel importModel(const QString& path, const CancellationFlag& cancellation, bool buildGeometry)
{
    // The text after the last dot: "part.STL" gives "STL", compared as "stl", while the error
    // keeps the spelling of the file name. An unknown extension is refused before the file is
    // opened.
    const QString extension = QFileInfo(path).suffix();
    const QString lowered = extension.toLower();
    if (lowered != QLatin1String("3mf") && lowered != QLatin1String("stl"))
        throw ModelImportError::unsupportedFormat(extension);

    // Has to outlive the readers, which work on a span of its bytes.
    const FileBytes file(path);
    MeshData mesh;
    if (lowered == QLatin1String("3mf")) {
        mesh = ThreeMFReader::readThreeMF(file.bytes(), ThreeMFReadLimits{}, cancellation);
    } else if (const auto count = STLReader::binaryTriangleCount(file.bytes(), triangleLimit)) {
        return importBinarySTL(file.bytes(), *count, buildGeometry, cancellation);
    } else {
        mesh = STLReader::readASCIISTL(file.bytes(), triangleLimit, cancellation);
    }
    // The last poll on this route: the analysis and the geometry below run to their end.
    if (isCancelled(cancellation))
        throw ModelImportError::cancelled();

    ImportedModel model;
    model.analysis = MeshAnalyzer::analyze(mesh.vertices, mesh.triangles, mesh.format, mesh.metadata, mesh.configurationFiles);
    if (buildGeometry)
        model.geometry = makeGeometry(mesh.vertices, mesh.triangles);
    return model;
}

} // namespace OvraneQuickLook::ModelImporter
