#pragma once

#include "Preview/SceneView.h"
#include "SceneGraph/SceneNode.h"

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QString>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

// Small fixtures of the preview's tests: a cube written as a binary STL, the projection of a
// world point into a view, and pixel probes.
namespace PreviewFixtures {

// The cube [0, side]³ as 12 counter-clockwise triangles (outward normals).
inline QByteArray cubeSTL(float side = 10)
{
    const float s = side;
    const std::array<std::array<float, 3>, 8> v{{{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0},
                                                 {0, 0, s}, {s, 0, s}, {s, s, s}, {0, s, s}}};
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    QByteArray bytes(80, '\0');
    const std::uint32_t count = 12;
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    for (const auto& f : faces) {
        const float normal[3] = {0, 0, 0};
        bytes.append(reinterpret_cast<const char*>(normal), 12);
        for (int k = 0; k < 3; ++k)
            bytes.append(reinterpret_cast<const char*>(v[std::size_t(f[k])].data()), 12);
        bytes.append(2, '\0');
    }
    return bytes;
}

// Where a world point appears in the view (widget coordinates), as the renderer projects it.
inline QPointF project(const SceneView& view, SceneVector3 world)
{
    const auto& pov = *view.pointOfView();
    const SceneVector3 p = pov.worldTransform().inverted()->transformPoint(world);
    const double tanHalf = std::tan(pov.camera()->fieldOfView * std::numbers::pi / 360);
    const double aspect = double(view.width()) / view.height();
    const bool vertical = pov.camera()->projectionDirection == SceneCamera::ProjectionDirection::vertical;
    const double tanX = vertical ? tanHalf * aspect : tanHalf;
    const double tanY = vertical ? tanHalf : tanHalf / aspect;
    const double ndcX = (p.x / -p.z) / tanX;
    const double ndcY = (p.y / -p.z) / tanY;
    return {(ndcX + 1) / 2 * view.width(), (1 - ndcY) / 2 * view.height()};
}

inline bool near(QRgb a, QColor b, int tolerance = 12)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance
        && std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// Pixels that differ from the background, and their centroid.
struct Coverage {
    int count = 0;
    QPointF centroid;
};
inline Coverage coverage(const QImage& image, QColor background, QRect area = {})
{
    if (area.isNull())
        area = image.rect();
    Coverage c;
    double sx = 0, sy = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (!near(image.pixel(x, y), background, 24)) {
                ++c.count;
                sx += x;
                sy += y;
            }
    if (c.count)
        c.centroid = {sx / c.count, sy / c.count};
    return c;
}

} // namespace PreviewFixtures
