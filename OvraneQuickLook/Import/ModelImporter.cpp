#include "Import/ModelImporter.h"

#include "Analysis/MeshAnalyzer.h"
#include "Import/ModelImportError.h"
#include "STL/STLReader.h"
#include "ThreeMF/ThreeMFReader.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace OvraneQuickLook::ModelImporter {

namespace {

constexpr int64_t triangleLimit = 5000000;

// The file's bytes, mapped; only regular files are read, so a pipe or a device never blocks.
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
        if (file_.size() == 0)
            return;
        data_ = file_.map(0, file_.size());
        if (!data_) {
            copy_ = file_.readAll();
            if (copy_.size() != file_.size())
                throw ModelImportError::unreadable(file_.errorString());
        }
    }
    std::span<const uint8_t> bytes() const
    {
        if (data_)
            return {data_, static_cast<size_t>(file_.size())};
        return {reinterpret_cast<const uint8_t*>(copy_.constData()), static_cast<size_t>(copy_.size())};
    }

private:
    QFile file_;
    uchar* data_ = nullptr;
    QByteArray copy_;
};

} // namespace

ModelGeometry makeGeometry(const std::vector<Vertex>& vertices, const std::vector<MeshData::Triangle>& triangles)
{
    ModelGeometry geometry;
    geometry.positions.reserve(triangles.size() * 9);
    geometry.normals.reserve(triangles.size() * 9);
    constexpr float inf = std::numeric_limits<float>::infinity();
    std::array<float, 3> low{inf, inf, inf};
    std::array<float, 3> high{-inf, -inf, -inf};
    for (const MeshData::Triangle& t : triangles) {
        if (!MeshAnalyzer::isValidTriangle(vertices, t))
            continue;
        const Vertex& a = vertices[size_t(t.first)];
        const Vertex& b = vertices[size_t(t.second)];
        const Vertex& c = vertices[size_t(t.third)];
        const float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
        const float vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
        float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const float lengthSquared = nx * nx + ny * ny + nz * nz;
        if (lengthSquared > 0 && std::isfinite(lengthSquared)) {
            const float length = std::sqrt(lengthSquared);
            nx /= length;
            ny /= length;
            nz /= length;
        } else {
            nx = 0;
            ny = 1;
            nz = 0;
        }
        for (const Vertex* v : {&a, &b, &c}) {
            for (size_t axis = 0; axis < 3; ++axis) {
                const float value = (*v)[axis];
                geometry.positions.push_back(value);
                low[axis] = std::min(low[axis], value);
                high[axis] = std::max(high[axis], value);
            }
            geometry.normals.push_back(nx);
            geometry.normals.push_back(ny);
            geometry.normals.push_back(nz);
        }
    }
    if (!geometry.positions.empty()) {
        geometry.boundsMin = low;
        geometry.boundsMax = high;
    }
    return geometry;
}

ImportedModel importModel(const QString& path, const CancellationFlag& cancellation, bool buildGeometry)
{
    const QString extension = QFileInfo(path).suffix();
    const QString lowered = extension.toLower();
    if (lowered != QLatin1String("3mf") && lowered != QLatin1String("stl"))
        throw ModelImportError::unsupportedFormat(extension);

    const FileBytes file(path);
    MeshData mesh;
    if (lowered == QLatin1String("3mf")) {
        mesh = ThreeMFReader::readThreeMF(file.bytes(), ThreeMFReadLimits{}, cancellation);
    } else if (auto binary = STLReader::readBinarySTL(file.bytes(), triangleLimit)) {
        mesh = std::move(*binary);
    } else {
        mesh = STLReader::readASCIISTL(file.bytes(), triangleLimit, cancellation);
    }
    if (isCancelled(cancellation))
        throw ModelImportError::cancelled();

    ImportedModel model;
    model.analysis = MeshAnalyzer::analyze(mesh.vertices, mesh.triangles, mesh.format, mesh.metadata, mesh.configurationFiles);
    if (buildGeometry)
        model.geometry = makeGeometry(mesh.vertices, mesh.triangles);
    return model;
}

} // namespace OvraneQuickLook::ModelImporter
