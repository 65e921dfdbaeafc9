#pragma once

#include "Formats/ModelFileFormat.h"

#include <QList>
#include <QString>

#include <optional>

class AppError;

// The formats an object can be converted to from outside the window, and the private folder
// conversions are written in before they reach their destination.
namespace ConversionTargets {

// The conversion targets, in this order: USDZ, STL, OBJ, PLY, FBX, DAE (Collada), Alembic.
QList<ModelFileFormat> all();
// The targets a source format can produce, in the order above.
QList<ModelFileFormat> options(ModelFileFormat source);
// The targets any source format can produce.
QList<ModelFileFormat> allOptions();
// None when the target suits the source; otherwise the error a person reads.
std::optional<AppError> validate(ModelFileFormat target, ModelFileFormat source);
// "A, B ou C".
QString alternatives(const QList<ModelFileFormat>& formats);

// The object's name made a file name: "/" and ":" become "-", NUL is dropped, blanks are
// trimmed, "Objet" when nothing is left, at most 255 bytes with the extension.
QString fileName(const QString& objectName, const QString& extension);

// The user's own conversions folder (mode 0700, created when missing, refused when another
// user owns it): none when it cannot be had.
std::optional<QString> privateFolder(const QString& parent);
// Removes the folder's entries last modified an hour or more before `now` (left by a run that
// ended midway); failures are ignored.
void prune(const QString& folder, const QDateTime& now);

} // namespace ConversionTargets
