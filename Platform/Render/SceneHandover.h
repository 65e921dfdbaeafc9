#pragma once

#include "SceneGraph/Scene.h"

// What a scene becomes when it is handed to a drawer (a view, the off-screen renderer): an
// independent tree whose geometries share their immutable sources, elements, box and
// hit-test hierarchy with the original but carry copies of its materials. Materials are edited
// on the main thread by the scene's owner: with copies, no material is read on one thread while
// another writes it.
namespace SceneHandover {

Scene withOwnMaterials(const Scene& scene);

} // namespace SceneHandover
