/*
 * Checks the masses estimated from a volume: each material's density in g/cm³ times the volume in
 * cm³, in a fixed order of four materials. A mesh inspection goes through the same calculation
 * after its volume is converted. Material names pass through translation, so one test installs a
 * temporary translation and compares the lists from inside and outside its scope.
 */
#include "Geometry/MeshInspection.h"
#include "Printing/MeshDensities.h"
#include "Resources/CoreResources.h"
#include "ScopedTranslation.h"

#include <gtest/gtest.h>

namespace {

// Comparing whole vectors checks the order and the untranslated names along with the masses.
std::vector<MeshDensities::MaterialMass> expected(double pla, double petg, double abs, double aluminium)
{
    return {{QStringLiteral("PLA"), pla}, {QStringLiteral("PETG"), petg}, {QStringLiteral("ABS"), abs},
            {QStringLiteral("Aluminium"), aluminium}};
}

} // namespace

TEST(MeshDensities, MassesPerMaterial)
{
    // 10 cm³: 1.24 × 10, 1.27 × 10, 1.04 × 10, 2.7 × 10.
    EXPECT_EQ(MeshDensities::masses(10), expected(1.24 * 10, 1.27 * 10, 1.04 * 10, 2.7 * 10));
    const auto ten = MeshDensities::masses(10);
    EXPECT_DOUBLE_EQ(ten[0].grams, 12.4);
    EXPECT_DOUBLE_EQ(ten[3].grams, 27);
    EXPECT_EQ(MeshDensities::masses(0), expected(0, 0, 0, 0));
    EXPECT_DOUBLE_EQ(MeshDensities::masses(-1)[1].grams, -1.27); // passed through as computed

    // The inspection gives the masses of its absolute volume in cm³: 10,000 mm³ wound inwards.
    MeshInspection inspection;
    // 10,000 / 1,000 = 10 cm³. The sign is dropped on this route, whereas masses(-1) above keeps
    // it.
    inspection.signedVolumeMM3 = -10000;
    EXPECT_EQ(MeshDensities::estimatedMasses(inspection), MeshDensities::masses(10));
}

TEST(MeshDensities, OnlyTheAluminiumNameIsTranslated)
{
    std::vector<MeshDensities::Material> translated;
    {
        // The translation lasts until the closing brace. The list filled inside keeps its
        // translated name afterwards, while a new call to materials() gives the original one
        // again.
        ScopedTranslation translation(CoreResources::translationContext, {{"Aluminium", QStringLiteral("Aluminum")}});
        translated = MeshDensities::materials();
    }
    ASSERT_EQ(translated.size(), 4u);
    EXPECT_EQ(translated[3], (MeshDensities::Material{QStringLiteral("Aluminum"), 2.7}));
    EXPECT_EQ(MeshDensities::materials()[3].name, QStringLiteral("Aluminium"));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(translated[i], MeshDensities::materials()[i]);
}

TEST(MeshDensities, MaterialEqualityAndHash)
{
    // 0.0 and -0.0 compare equal but differ in their bits; equal keys must hash alike or a hash
    // container would miss them.
    const MeshDensities::Material positive{QStringLiteral("X"), 0.0};
    const MeshDensities::Material negative{QStringLiteral("X"), -0.0};
    EXPECT_EQ(positive, negative);
    EXPECT_EQ(qHash(positive, 7), qHash(negative, 7));
    EXPECT_NE(positive, (MeshDensities::Material{QStringLiteral("Y"), 0.0}));
    // Unequal values may share a hash in general; this expects only that these two do not with
    // seed 7.
    EXPECT_NE(qHash(MeshDensities::materials()[0], 7), qHash(MeshDensities::materials()[1], 7));
}
