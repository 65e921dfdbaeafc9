/*
 * Settles a conversion's output path by comparing the extension in the chosen name with the
 * target's: the path is kept, refused or completed.
 */
#include "Services/ConversionDestination.h"

#include <QFileInfo>

namespace ConversionDestination {

Result<QString, AppError> resolve(const QString& path, ModelFileFormat target)
{
    // Only the last component counts: for OBJ, "v1.obj/plan" has no extension of its own and
    // becomes "v1.obj/plan.obj".
    const QString fileName = QFileInfo(path).fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? fileName.mid(dot + 1) : QString();
    if (extension.compare(target.rawValue(), Qt::CaseInsensitive) == 0)
        return path;
    if (const ModelFileFormat named = ModelFileFormat::fromFileExtension(extension); !extension.isEmpty() && named != ModelFileFormat::other)
        return fail(AppError::conversionDestinationMismatch(fileName, named.displayName(), target.displayName(), target.rawValue()));
    // A name ending with a full stop takes the extension after it.
    return path + (path.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")) + target.rawValue();
}

} // namespace ConversionDestination
