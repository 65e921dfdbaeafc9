#pragma once

#include "Core/Result.h"
#include "Formats/ModelFileFormat.h"
#include "Shared/AppError.h"

#include <QString>

// Where a conversion writes: a file that always carries its format's extension, whichever road
// named it (the window's save panel, the command line's --output).
namespace ConversionDestination {

// The path as chosen when its name ends with the target's extension (in any case); the path
// with "." and the extension added when its name has none, or one that names no 3D format
// ("plan.v2" becomes "plan.v2.obj"); conversionDestinationMismatch when it ends with another
// 3D format's extension, whose name would lie about the file's content. Reads nothing on disk.
Result<QString, AppError> resolve(const QString& path, ModelFileFormat target);

} // namespace ConversionDestination
