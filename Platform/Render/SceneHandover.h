#pragma once

#include "SceneGraph/Scene.h"

// What a scene becomes when it is handed to a drawer (a view, the off-screen renderer): an
// independent tree whose geometries share their immutable sources, elements, box and
// hit-test hierarchy with the original but carry copies of its materials. Materials hold
// per-drawing state (the clip plane), so clipping the preview never clips a thumbnail, and no
// material is read on one thread while another writes it.
namespace SceneHandover {

Scene withOwnMaterials(const Scene& scene);

} // namespace SceneHandover
