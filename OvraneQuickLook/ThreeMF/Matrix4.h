/*
 * Provides the affine transform that scales and places mesh vertices, starting as the identity.
 * Products act from right to left: (a * b).apply(p) is a.apply(b.apply(p)) up to rounding, as long
 * as the bottom row stays 0, 0, 0, 1, because apply does not read it.
 */
#pragma once

#include "Import/MeshData.h"

#include <array>

namespace OvraneQuickLook {

// A 4 × 4 single-precision transform, column-major; a point p becomes M × (p, 1).
struct Matrix4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix4 scale(float s)
    {
        Matrix4 result;
        result.m[0] = result.m[5] = result.m[10] = s;
        return result;
    }

    Matrix4 operator*(const Matrix4& other) const
    {
        Matrix4 result;
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row) {
                float sum = 0;
                // Row and column swap places in the index: row 0 of column 3 is m[12], the x
                // translation.
                for (int k = 0; k < 4; ++k)
                    sum += m[k * 4 + row] * other.m[column * 4 + k];
                result.m[column * 4 + row] = sum;
            }
        return result;
    }

    Vertex apply(const Vertex& p) const
    {
        return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
    }

    bool operator==(const Matrix4&) const = default;
};

} // namespace OvraneQuickLook
