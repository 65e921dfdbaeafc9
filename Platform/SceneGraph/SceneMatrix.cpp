/*
 * Builds, multiplies, applies and inverts transforms whose elements are floats. In a * b, b acts
 * first, so parent * child takes the child's coordinates to the parent's. Points and directions
 * use only the first three rows and are not divided by w; the bottom row matters only to products
 * and inversion.
 */
#include "SceneGraph/SceneMatrix.h"

#include <cmath>

SceneMatrix SceneMatrix::translation(SceneVector3 offset)
{
    SceneMatrix m;
    m.setColumn(3, offset);
    return m;
}

// Each column is a column of the rotation matrix times one scale factor, so scaling acts first,
// then rotation, then translation. The formulas hold for a unit quaternion and nothing here
// normalises q, so callers must. With q = (0, 0, 0.7071, 0.7071), a quarter turn about z, and
// scale (2, 1, 1), column 0 becomes about (0, 2, 0).
SceneMatrix SceneMatrix::fromTranslationRotationScale(SceneVector3 translation, SceneQuaternion q, SceneVector3 scale)
{
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    SceneMatrix m;
    m.setColumn(0, SceneVector3{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)} * scale.x);
    m.setColumn(1, SceneVector3{2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)} * scale.y);
    m.setColumn(2, SceneVector3{2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)} * scale.z);
    m.setColumn(3, translation);
    return m;
}

SceneMatrix operator*(const SceneMatrix& a, const SceneMatrix& b)
{
    SceneMatrix r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            // Rounding to float at each step makes the grouping matter: (a * b) * c can differ
            // from a * (b * c) in the last bits.
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.at(row, k) * b.at(k, c);
            r.at(row, c) = sum;
        }
    }
    return r;
}

SceneVector3 SceneMatrix::transformPoint(SceneVector3 p) const
{
    return transformDirection(p) + column(3);
}

SceneVector3 SceneMatrix::transformDirection(SceneVector3 d) const
{
    // The translation is left out and the length is not restored: under a scale of 2, (0, 0, 1)
    // becomes (0, 0, 2).
    return column(0) * d.x + column(1) * d.y + column(2) * d.z;
}

std::optional<SceneMatrix> SceneMatrix::inverted() const
{
    // Cofactor expansion over the full 4 × 4 matrix in double precision.
    double m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = values[std::size_t(i)];
    double inv[16];
    // These are the signed 3 × 3 minors, already transposed, so dividing them by the determinant
    // gives the inverse.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Row 0 of the transposed cofactors times column 0 of the matrix, which reuses four minors
    // instead of computing the determinant anew.
    const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Only an exact zero counts as singular. A scale of (1, 1, 0) is refused, but a uniform scale
    // of 1e-6, with a determinant near 1e-18, is still inverted.
    if (det == 0 || !std::isfinite(det))
        return std::nullopt;
    SceneMatrix r;
    for (int i = 0; i < 16; ++i)
        r.values[std::size_t(i)] = float(inv[i] / det);
    return r;
}
