#pragma once

#include "Import/CancellationFlag.h"
#include "Import/MeshData.h"
#include "ThreeMF/Matrix4.h"
#include "ThreeMF/ThreeMFParseBudget.h"
#include "Zip/ThreeMFReadLimits.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <span>

namespace OvraneQuickLook {

class ThreeMFXMLDelegate;

// Reads a 3MF package held in memory into one mesh in millimetres, with its package facts.
namespace ThreeMFReader {

MeshData readThreeMF(std::span<const uint8_t> data, const ThreeMFReadLimits& limits,
                     const CancellationFlag& cancellation = {});

// Parses one model part's XML; throws invalidFile, tooLarge or cancelled.
std::unique_ptr<ThreeMFXMLDelegate> parseModel(const QByteArray& bytes, ThreeMFParseBudget& budget);

// Millimetres per unit of a model element's unit attribute (absent: 1).
float unitScale(const std::optional<QString>& unit);
// The French name of a unit scale.
QString unitLabel(float scale);
// A 3MF transform attribute (twelve numbers, row-vector convention); anything else: identity.
Matrix4 parseTransform(std::optional<QStringView> text);

// Entry names that look like metadata or slicer configuration, case and accents ignored.
bool looksLikeConfiguration(const QString& name);

} // namespace ThreeMFReader

} // namespace OvraneQuickLook
