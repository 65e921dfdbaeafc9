#pragma once

// Model files written by the tests (binary STL meshes, a 3MF package with or without its
// image) and catalogue objects that point at them.

#include "Bookmarks/Bookmark.h"
#include "FileAccess/DeviceFileAccess.h"
#include "Store/Object3D.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QFuture>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <zip.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace ServiceFixtures {

struct Mesh {
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::array<int, 3>> triangles;
};

// The box [0, w] × [0, d] × [0, h], outward winding.
inline Mesh box(float w, float d, float h)
{
    Mesh m;
    m.vertices = {{0, 0, 0}, {w, 0, 0}, {w, d, 0}, {0, d, 0}, {0, 0, h}, {w, 0, h}, {w, d, h}, {0, d, h}};
    m.triangles = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                   {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    return m;
}

// A closed cylinder of radius r and height h standing on z = 0, with n sides.
inline Mesh cylinder(float r, float h, int n = 64)
{
    Mesh m;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        const float x = float(r * std::cos(a)), y = float(r * std::sin(a));
        m.vertices.push_back({x, y, 0});
        m.vertices.push_back({x, y, h});
    }
    const int bottom = int(m.vertices.size());
    m.vertices.push_back({0, 0, 0});
    m.vertices.push_back({0, 0, h});
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        m.triangles.push_back({2 * i, 2 * j, 2 * j + 1});
        m.triangles.push_back({2 * i, 2 * j + 1, 2 * i + 1});
        m.triangles.push_back({bottom, 2 * j, 2 * i});
        m.triangles.push_back({bottom + 1, 2 * i + 1, 2 * j + 1});
    }
    return m;
}

inline QByteArray binarySTL(const Mesh& mesh)
{
    QByteArray bytes(80, '\0');
    const auto count = std::uint32_t(mesh.triangles.size());
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    for (const auto& t : mesh.triangles) {
        bytes.append(12, '\0');
        for (int k : t)
            bytes.append(reinterpret_cast<const char*>(mesh.vertices[std::size_t(k)].data()), 12);
        bytes.append(2, '\0');
    }
    return bytes;
}

inline QByteArray threeMFModel(const Mesh& mesh)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"millimeter\" "
                     "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\"><resources><object id=\"1\" "
                     "type=\"model\"><mesh><vertices>";
    for (const auto& v : mesh.vertices)
        xml += QStringLiteral("<vertex x=\"%1\" y=\"%2\" z=\"%3\"/>").arg(v[0]).arg(v[1]).arg(v[2]).toUtf8();
    xml += "</vertices><triangles>";
    for (const auto& t : mesh.triangles)
        xml += QStringLiteral("<triangle v1=\"%1\" v2=\"%2\" v3=\"%3\"/>").arg(t[0]).arg(t[1]).arg(t[2]).toUtf8();
    xml += "</triangles></mesh></object></resources><build><item objectid=\"1\"/></build></model>";
    return xml;
}

inline QByteArray png(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A 3MF package of the mesh, with the image as Metadata/thumbnail.png when given.
inline void writeThreeMF(const QString& path, const Mesh& mesh, const std::optional<QByteArray>& image = {})
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    std::vector<QByteArray> keep{threeMFModel(mesh)};
    if (image)
        keep.push_back(*image);
    auto add = [&](const char* name, const QByteArray& bytes) {
        zip_source_t* source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        ASSERT_GE(zip_file_add(archive, name, source, ZIP_FL_OVERWRITE), 0);
    };
    add("3D/3dmodel.model", keep[0]);
    if (image)
        add("Metadata/thumbnail.png", keep[1]);
    ASSERT_EQ(zip_close(archive), 0);
}

// An object whose record holds a bookmark of the file (none when the file does not exist).
inline std::unique_ptr<Object3D> objectFor(const QString& path, const QString& name = {})
{
    const QFileInfo info(path);
    std::optional<QByteArray> bookmark;
    if (auto made = Bookmark::create(QUrl::fromLocalFile(path)))
        bookmark = *made;
    return std::make_unique<Object3D>(name.isEmpty() ? info.completeBaseName() : name, QUrl::fromLocalFile(path),
                                      info.suffix(), info.size(), QStringLiteral("Dossier"), bookmark, std::nullopt,
                                      std::nullopt);
}

// Runs the event loop until the future is finished (the answers come back on this thread);
// a future that never finishes, or finishes without a value, ends the test in a failure. Never
// blocks on the future: its continuations may need this thread's event loop.
template <class T>
T wait(QFuture<T> future, int milliseconds = TestSupport::eventWaitMilliseconds)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, milliseconds))
        throw std::runtime_error("the future did not finish");
    if (future.resultCount() == 0)
        throw std::runtime_error("the future finished without a value");
    return future.result();
}

} // namespace ServiceFixtures
