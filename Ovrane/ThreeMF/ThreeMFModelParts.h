#pragma once

#include "Core/Result.h"
#include "ThreeMF/ThreeMFDecoderError.h"
#include "ThreeMF/ThreeMFLimits.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

// Where the model parts of an unpacked 3MF package lie.
namespace ThreeMFModelParts {

inline constexpr const char* mainModelPath = "3D/3dmodel.model";

// The main part: package + "3D/3dmodel.model"; when no file has exactly that name, the one
// whose name differs only in letter case (the name a case-insensitive volume finds). Missing:
// modelFileNotFound; then checked with checkModelFile.
Result<QString, ThreeMFDecoderError> mainModelFile(const QString& packageFolder, const ThreeMFLimits& limits);

// modelFileNotFound when the path is no regular file, modelTooLarge above maxBytes.
Result<void, ThreeMFDecoderError> checkModelFile(const QString& path, std::uint64_t maxBytes);

// A file name that makes a model part: "*.model" in any letter case.
bool isModelPartName(const QString& fileName);

// Every non-hidden "*.model" file below the package folder by key (documentKey of its
// relative path); a later file of the same key replaces an earlier one.
QHash<QString, QString> findPackageModelFiles(const QString& packageFolder);

// A part's path turned into a key: "/" trimmed from both ends, lower-cased.
QString documentKey(const QString& path);

// The file's path relative to the folder (links resolved in both), or none when it is not
// below the folder.
std::optional<QString> relativePath(const QString& file, const QString& folder);

} // namespace ThreeMFModelParts
