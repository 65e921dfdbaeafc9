#pragma once

#include <array>
#include <span>

// The four directions of one orbit step of the preview's camera, in menu order.
enum class CameraOrbitDirection { left, right, up, down };

namespace CameraOrbitDirections {
inline std::span<const CameraOrbitDirection> allCases()
{
    static constexpr std::array<CameraOrbitDirection, 4> cases{CameraOrbitDirection::left, CameraOrbitDirection::right,
                                                               CameraOrbitDirection::up, CameraOrbitDirection::down};
    return cases;
}
} // namespace CameraOrbitDirections

// A request for one orbit step: the host bumps the serial for each request.
struct CameraOrbitTrigger {
    int serial = 0;
    CameraOrbitDirection direction = CameraOrbitDirection::left;
    friend bool operator==(const CameraOrbitTrigger&, const CameraOrbitTrigger&) = default;
};
