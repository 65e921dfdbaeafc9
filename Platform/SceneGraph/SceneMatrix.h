#pragma once

#include "SceneGraph/SceneQuaternion.h"
#include "SceneGraph/SceneVector3.h"

#include <array>
#include <optional>

// A 4 × 4 single-precision transform of column vectors, stored column by column:
// element (row r, column c) is values[c * 4 + r]; column 3 holds the translation.
struct SceneMatrix {
    std::array<float, 16> values{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    friend bool operator==(const SceneMatrix&, const SceneMatrix&) = default;

    static SceneMatrix identity() { return {}; }
    static SceneMatrix translation(SceneVector3 offset);
    // translation × rotation × scale: the usual node transform.
    static SceneMatrix fromTranslationRotationScale(SceneVector3 translation, SceneQuaternion rotation,
                                                    SceneVector3 scale);

    float& at(int row, int column) { return values[std::size_t(column * 4 + row)]; }
    float at(int row, int column) const { return values[std::size_t(column * 4 + row)]; }
    SceneVector3 column(int c) const { return {at(0, c), at(1, c), at(2, c)}; }
    void setColumn(int c, SceneVector3 v)
    {
        at(0, c) = float(v.x);
        at(1, c) = float(v.y);
        at(2, c) = float(v.z);
    }

    // Products are computed in single precision, as the scene graph composes transforms.
    friend SceneMatrix operator*(const SceneMatrix& a, const SceneMatrix& b);

    // The point (x, y, z, 1) transformed, accumulated in double precision.
    SceneVector3 transformPoint(SceneVector3 p) const;
    // The direction (x, y, z, 0) transformed.
    SceneVector3 transformDirection(SceneVector3 d) const;
    // The inverse, computed in double precision; none when the matrix is singular or not finite.
    std::optional<SceneMatrix> inverted() const;
};
