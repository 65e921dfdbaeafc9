#pragma once

#include "Preview/ClippingAxis.h"

#include "SceneGraph/ScenePlane.h"

#include <optional>

// The user's clipping setting in the preview: whether the model is cut, by a plane
// perpendicular to which axis, where along it (world coordinates of the scene) and which side
// remains: at or above the offset, or at or below it when inverted.
struct ClippingPlaneOptions {
    bool isEnabled = false;
    ClippingAxis axis = ClippingAxis::z;
    double offset = 0;
    bool isInverted = false;

    friend bool operator==(const ClippingPlaneOptions&, const ClippingPlaneOptions&) = default;

    // The plane (a, b, c, d) keeping the points with a·x + b·y + c·z + d ≥ 0: the axis's unit
    // vector n and −offset, or −n and offset when inverted.
    ScenePlane plane() const;
    // The plane while clipping is on, none while it is off: what hit tests are given.
    std::optional<ScenePlane> activePlane() const;
};
