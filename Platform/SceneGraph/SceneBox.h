#pragma once

#include "SceneGraph/SceneVector3.h"

// An axis-aligned box given by its lower and upper corners, in the coordinates of the node
// that reports it. A node without any geometry below it reports the zero box.
struct SceneBox {
    SceneVector3 min;
    SceneVector3 max;

    friend bool operator==(const SceneBox&, const SceneBox&) = default;
};
