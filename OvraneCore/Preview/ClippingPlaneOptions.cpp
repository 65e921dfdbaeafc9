/*
 * Turns the axis, offset and inversion into plane coefficients.
 */
#include "Preview/ClippingPlaneOptions.h"

ScenePlane ClippingPlaneOptions::plane() const
{
    double n[3] = {0, 0, 0};
    n[axis.component()] = 1;
    // All four signs flip together, so the plane stays put: z at 5 inverted keeps −z + 5 ≥ 0.
    if (isInverted)
        return {-n[0], -n[1], -n[2], offset};
    return {n[0], n[1], n[2], -offset};
}

std::optional<ScenePlane> ClippingPlaneOptions::activePlane() const
{
    if (!isEnabled)
        return std::nullopt;
    return plane();
}
