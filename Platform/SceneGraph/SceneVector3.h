#pragma once

#include <cmath>

// A position or direction in scene space, in double precision: what framing, picking and
// measuring compute with. Transforms themselves are single precision (SceneMatrix).
struct SceneVector3 {
    double x = 0;
    double y = 0;
    double z = 0;

    friend bool operator==(const SceneVector3&, const SceneVector3&) = default;

    friend SceneVector3 operator+(SceneVector3 a, SceneVector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend SceneVector3 operator-(SceneVector3 a, SceneVector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend SceneVector3 operator*(SceneVector3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
    friend SceneVector3 operator*(double s, SceneVector3 a) { return a * s; }

    static double dot(SceneVector3 a, SceneVector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static SceneVector3 cross(SceneVector3 a, SceneVector3 b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    double length() const { return std::sqrt(dot(*this, *this)); }
    // The unit vector of the same direction; a zero or non-finite vector stays as it is.
    SceneVector3 normalized() const
    {
        const double l = length();
        return (l > 0 && std::isfinite(l)) ? *this * (1.0 / l) : *this;
    }
};
