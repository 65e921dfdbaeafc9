#pragma once

#include "SceneGraph/SceneVector3.h"

#include <cmath>

// A rotation as a unit quaternion (x, y, z vector part, w scalar part), single precision like
// the node transforms it is applied to.
struct SceneQuaternion {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 1;

    friend bool operator==(const SceneQuaternion&, const SceneQuaternion&) = default;

    // Rotation by angle radians about axis (normalised here), positive by the right-hand rule.
    static SceneQuaternion fromAxisAngle(SceneVector3 axis, double angle)
    {
        const SceneVector3 a = axis.normalized();
        const double s = std::sin(angle * 0.5);
        return {float(a.x * s), float(a.y * s), float(a.z * s), float(std::cos(angle * 0.5))};
    }

    // this × other: other's rotation first, then this one.
    friend SceneQuaternion operator*(const SceneQuaternion& a, const SceneQuaternion& b)
    {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }

    SceneQuaternion normalized() const
    {
        const float l = std::sqrt(x * x + y * y + z * z + w * w);
        return (l > 0 && std::isfinite(l)) ? SceneQuaternion{x / l, y / l, z / l, w / l} : SceneQuaternion{};
    }

    // The vector rotated by this quaternion.
    SceneVector3 rotate(SceneVector3 v) const
    {
        const SceneVector3 u{x, y, z};
        const SceneVector3 t = 2.0 * SceneVector3::cross(u, v);
        return v + double(w) * t + SceneVector3::cross(u, t);
    }
};
