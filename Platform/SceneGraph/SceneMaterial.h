#pragma once

#include "SceneGraph/SceneColor.h"

// How a geometry's surface is drawn. Materials are shared by reference between the clones of
// a geometry (like the geometry itself) and are edited on the main thread only. Nothing that
// belongs to one drawing (such as a clip plane) lives here: that is an option of the frame.
struct SceneMaterial {
    enum class LightingModel { blinn, phong, lambert, constant, physicallyBased };

    SceneColor diffuse;
    LightingModel lightingModel = LightingModel::blinn;
    bool isDoubleSided = false;
    // View-space positions are scaled by this: below 1, what the material draws is pulled
    // towards the camera, so lines drawn over a surface win the depth test against it.
    float viewScale = 1;
};
