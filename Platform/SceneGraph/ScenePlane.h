#pragma once

#include "SceneGraph/SceneVector3.h"

// A plane a·x + b·y + c·z + d = 0 in world coordinates. A point lies on the kept side when
// side(p) ≥ 0; the clipping plane of the preview uses this form.
struct ScenePlane {
    double a = 0;
    double b = 0;
    double c = 1;
    double d = 0;

    friend bool operator==(const ScenePlane&, const ScenePlane&) = default;

    SceneVector3 normal() const { return {a, b, c}; }
    double side(SceneVector3 p) const { return a * p.x + b * p.y + c * p.z + d; }
    bool keeps(SceneVector3 p) const { return side(p) >= 0; }
};
