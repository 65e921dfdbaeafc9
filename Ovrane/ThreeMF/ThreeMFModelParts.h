#pragma once

#include <QString>

// How the model parts of a 3MF package are named and found.
namespace ThreeMFModelParts {

inline constexpr const char* mainModelPath = "3D/3dmodel.model";

// A file name that makes a model part: "*.model" in any letter case.
bool isModelPartName(const QString& fileName);

// A part's path turned into a key: "/" trimmed from both ends, lower-cased.
QString documentKey(const QString& path);

} // namespace ThreeMFModelParts
