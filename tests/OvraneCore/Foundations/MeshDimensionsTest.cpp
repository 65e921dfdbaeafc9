/*
 * Checks that sizes and boxes compare field by field, so the order of the sides matters.
 */
#include "Geometry/MeshBoundingBox.h"
#include "Geometry/MeshDimensions.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(MeshDimensions, EqualityIsFieldByFieldAndNaNNeverEqual)
{
    EXPECT_EQ((MeshDimensions{20, 10, 5}), (MeshDimensions{20, 10, 5}));
    EXPECT_NE((MeshDimensions{20, 10, 5}), (MeshDimensions{20, 5, 10}));
    const MeshDimensions withNaN{NAN, 1, 1};
    // NaN is unequal to itself, so one NaN field makes even a self-comparison false.
    EXPECT_FALSE(withNaN == withNaN);
    EXPECT_EQ((MeshBoundingBox{{0, 0, 0}, {1, 2, 3}}), (MeshBoundingBox{{0, 0, 0}, {1, 2, 3}}));
    EXPECT_NE((MeshBoundingBox{{0, 0, 0}, {1, 2, 3}}), (MeshBoundingBox{{0, 0, 0}, {1, 2, 4}}));
}
