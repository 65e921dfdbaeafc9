/*
 * Holds the density table and multiplies it by a volume to get one mass per material; for example,
 * 10 cm³ of PLA at 1.24 g/cm³ gives 12.4 g.
 */
#include "Printing/MeshDensities.h"

#include "Resources/CoreResources.h"

#include <QHash>

#include <bit>
#include <cstdint>

namespace MeshDensities {

std::vector<Material> materials()
{
    return {
        {QStringLiteral("PLA"), 1.24},
        {QStringLiteral("PETG"), 1.27},
        {QStringLiteral("ABS"), 1.04},
        {CoreResources::text("Aluminium"), 2.7},
    };
}

std::vector<MaterialMass> masses(double volumeCM3)
{
    std::vector<MaterialMass> result;
    for (const Material& material : materials())
        result.push_back({material.name, material.gramsPerCm3 * volumeCM3});
    return result;
}

size_t qHash(const Material& material, size_t seed) noexcept
{
    // Adding 0.0 turns -0.0 into 0.0, so the two equal values hash alike.
    const double density = material.gramsPerCm3 + 0.0;
    seed = ::qHash(material.name, seed);
    // Hashing the bits needs the zero normalisation above, since equal materials must have equal
    // hashes.
    return ::qHash(std::bit_cast<std::uint64_t>(density), seed);
}

} // namespace MeshDensities
