#pragma once

#include "SceneGraph/GeometryElement.h"
#include "SceneGraph/GeometrySource.h"
#include "SceneGraph/SceneBox.h"
#include "SceneGraph/SceneMaterial.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class TriangleBVH;

// A mesh: its sources (per-vertex attributes), its ordered elements (primitives indexing the
// sources) and its ordered materials (element i draws with material i modulo their number).
// Sources and elements never change after construction; nodes and their clones share one
// geometry through a shared_ptr, so handing a loaded tree to another thread copies nothing.
class SceneGeometry {
public:
    SceneGeometry(std::vector<GeometrySource> sources, std::vector<GeometryElement> elements,
                  std::vector<std::shared_ptr<SceneMaterial>> materials = {});

    // A geometry of one source and one element (with one default material).
    static std::shared_ptr<SceneGeometry> make(GeometrySource source, GeometryElement element);

    const std::vector<GeometrySource>& sources() const { return m_sources; }
    const std::vector<GeometryElement>& elements() const { return m_elements; }
    // The sources of one semantic, in order; the vertex source is the first of vertex().
    std::vector<const GeometrySource*> sources(GeometrySource::Semantic semantic) const;
    // The first vertex source, or nullptr.
    const GeometrySource* vertexSource() const;

    const std::vector<std::shared_ptr<SceneMaterial>>& materials() const { return m_materials; }
    // Materials are edited on the main thread only (see SceneMaterial).
    void setMaterials(std::vector<std::shared_ptr<SceneMaterial>> materials) { m_materials = std::move(materials); }

    // The box of the positions of the first vertex source that some element could reach
    // (every readable vector), ignoring non-finite coordinates; none when there is none.
    // Computed once, on first use, from any thread.
    const std::optional<SceneBox>& boundingBox() const;

    // The ray-casting hierarchy over the triangles, built on first use from any thread and
    // kept as long as the geometry (see TriangleBVH). A loader may call it once to have hit
    // tests answer at once later.
    const TriangleBVH& triangleBVH() const;

    // The same sources and elements (shared, with the box and hierarchy already computed or
    // still to come) under copies of the materials: what a scene handed to another drawer gets,
    // so that clipping one drawing never edits the materials another thread reads. Missing
    // materials become default ones.
    std::shared_ptr<SceneGeometry> copyWithOwnMaterials() const;

private:
    // What is derived from the immutable sources and elements, computed once and shared with
    // every copy made by copyWithOwnMaterials().
    struct Derived {
        std::once_flag boxOnce;
        std::optional<SceneBox> box;
        std::once_flag bvhOnce;
        std::shared_ptr<const TriangleBVH> bvh;
    };

    std::vector<GeometrySource> m_sources;
    std::vector<GeometryElement> m_elements;
    std::vector<std::shared_ptr<SceneMaterial>> m_materials;
    std::shared_ptr<Derived> m_derived = std::make_shared<Derived>();
};
