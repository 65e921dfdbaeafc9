#pragma once

// A perspective camera carried by a node; it looks down the node's negative z axis.
struct SceneCamera {
    // Which side of the viewport the field of view spans.
    enum class ProjectionDirection { vertical, horizontal };

    double fieldOfView = 60;   // degrees
    double zNear = 1;          // near clipping distance, scene units
    double zFar = 100;         // far clipping distance
    ProjectionDirection projectionDirection = ProjectionDirection::vertical;

    friend bool operator==(const SceneCamera&, const SceneCamera&) = default;
};
