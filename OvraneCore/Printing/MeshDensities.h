#pragma once

#include "Geometry/MeshInspection.h"

#include <QString>
#include <QtGlobal>

#include <vector>

// The printing materials the application knows, with their densities, to turn a model's
// volume into an estimated mass per material. The print estimate does not use this table: it
// takes the density of the chosen spool.
namespace MeshDensities {

// A material and its density. Identified by its name.
struct Material {
    QString name;
    double gramsPerCm3 = 0;

    friend bool operator==(const Material&, const Material&) = default;
};

// The mass of one material for a given volume.
struct MaterialMass {
    QString material;
    double grams = 0;

    friend bool operator==(const MaterialMass&, const MaterialMass&) = default;
};

// PLA, PETG, ABS and aluminium, in that order. Built anew on each call, so the translated
// name of aluminium follows the current locale.
std::vector<Material> materials();

// One mass per material, in table order: density × volume, as computed (a negative or NaN
// volume gives negative or NaN masses).
std::vector<MaterialMass> masses(double volumeCM3);
// The mass of an inspected model in each material, from its absolute volume.
inline std::vector<MaterialMass> estimatedMasses(const MeshInspection& inspection) { return masses(inspection.volumeCM3()); }

// Hashes the name, then the density's bits, with 0.0 and -0.0 alike.
size_t qHash(const Material& material, size_t seed = 0) noexcept;

} // namespace MeshDensities
