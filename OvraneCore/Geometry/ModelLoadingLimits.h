#pragma once

#include "Core/Result.h"
#include "Geometry/SceneLoadingError.h"

#include <QString>

#include <cstdint>

// The limits every model reader enforces, so that no file can exhaust memory or time.
namespace ModelLoadingLimits {

inline constexpr std::int64_t maximumTriangleCount = 4'000'000;
inline constexpr std::int64_t maximumFileSize = 419'430'400;        // 400 MiB, every format but 3MF
inline constexpr std::int64_t maximumThreeMFFileSize = 157'286'400; // 150 MiB
// Walks of a node tree see nodes down to this depth below the part node (depth 0) and no
// deeper; the loader, the readers and the inspection all use it, so geometry a load accepts
// is always measured.
inline constexpr int maximumNodeDepth = 256;

// Refuses a file larger than maximumBytes with tooLarge (exactly maximumBytes passes). When
// the size cannot be read: unreadable(formatLabel) if something exists at the path (an I/O
// failure is not a size), else success, leaving the missing file to the reader.
Result<void, SceneLoadingError> checkFileSize(const QString& path, std::int64_t maximumBytes,
                                              const QString& formatLabel = QString());

// tooLarge above maximumTriangleCount.
Result<void, SceneLoadingError> checkTriangleCount(std::int64_t count);

} // namespace ModelLoadingLimits
