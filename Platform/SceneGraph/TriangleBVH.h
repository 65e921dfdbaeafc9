#pragma once

#include "SceneGraph/SceneVector3.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class SceneGeometry;

// A bounding volume hierarchy over the triangles of one geometry, in the geometry's own
// coordinates, for ray casting. Built once per geometry (SceneGeometry::triangleBVH()) and
// kept with it: sources and elements never change, so the hierarchy stays valid as long as
// the geometry lives, whichever node or clone draws it.
//
// The build orders the triangles along a Morton curve of their centres (radix sort of 30-bit
// codes) and splits ranges at the highest differing code bit, which is linear after the sort
// and needs no per-triangle scratch beyond one 64-bit key. Everything is flat: 32-byte nodes
// in one array (parent before children), the triangles as numbers in leaf order (a
// triangle's number is its position among all readable triangles of the geometry's triangle
// elements, in element order). Triangles with an index beyond the positions or a corner that
// is not finite are left out; so are elements of other primitive types.
class TriangleBVH {
public:
    // A ray in the geometry's coordinates: origin + t·direction, t in [tMin, tMax].
    struct Ray {
        SceneVector3 origin;
        SceneVector3 direction;
        double tMin = 0;
        double tMax = 0;
    };
    // Which back faces a ray ignores: for element e, cullsBackFaces[e] (false beyond the
    // span). A face is a back face when the ray meets it from the side opposite to its
    // counter-clockwise normal; `mirrored` turns that around for a mirroring transform.
    struct Culling {
        std::span<const bool> cullsBackFaces;
        bool mirrored = false;
    };
    struct Hit {
        double t = 0;
        int elementIndex = 0;
        int faceIndex = 0;
    };

    static std::shared_ptr<const TriangleBVH> build(const SceneGeometry& geometry);

    // The nearest hit with t in [ray.tMin, ray.tMax], or none. The geometry must be the one
    // the hierarchy was built from.
    std::optional<Hit> closestHit(const SceneGeometry& geometry, const Ray& ray, const Culling& culling) const;
    std::optional<Hit> closestHit(const SceneGeometry& geometry, const Ray& ray) const { return closestHit(geometry, ray, Culling()); }

    // The same answer found by testing every triangle, without a hierarchy: the reference the
    // hierarchy is measured and checked against.
    static std::optional<Hit> closestHitTestingEveryTriangle(const SceneGeometry& geometry, const Ray& ray,
                                                             const Culling& culling);

    std::int64_t triangleCount() const { return std::int64_t(m_triangles.size()); }
    std::int64_t nodeCount() const { return std::int64_t(m_nodes.size()); }

    struct Node {
        float lower[3];
        std::uint32_t first; // leaf: first entry in m_triangles; inner node: left child (right = first + 1)
        float upper[3];
        std::uint32_t count; // leaf: number of triangles (> 0); inner node: 0
    };

private:
    std::vector<Node> m_nodes;
    std::vector<std::uint32_t> m_triangles;
    // Triangle numbers of element e start at m_elementStart[e]; one entry per element + 1.
    std::vector<std::int64_t> m_elementStart;
};
