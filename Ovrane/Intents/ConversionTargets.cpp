/*
 * Decides which formats an object can be converted to, words the refusals, and prepares the file
 * name and folder a conversion uses. The lists are filtered from all(), so they keep its order
 * whatever the converter returns. prune is meant for the folder privateFolder returns, since it
 * deletes what it finds there.
 */
#include "Intents/ConversionTargets.h"

#include "ModelFiles/ModelConverter.h"
#include "Paths/StandardPaths.h"
#include "Resources/AppResources.h"
#include "Shared/AppError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ConversionTargets {

QList<ModelFileFormat> all()
{
    return {ModelFileFormat::usdz, ModelFileFormat::stl, ModelFileFormat::obj, ModelFileFormat::ply,
            ModelFileFormat::fbx,  ModelFileFormat::dae, ModelFileFormat::abc};
}

QList<ModelFileFormat> options(ModelFileFormat source)
{
    // A format the converter exports but all() does not list is left out.
    const std::vector<ModelFileFormat> exported = ModelConverter::exportFormats(source);
    QList<ModelFileFormat> found;
    for (const ModelFileFormat target : all())
        if (std::find(exported.cbegin(), exported.cend(), target) != exported.cend())
            found.append(target);
    return found;
}

QList<ModelFileFormat> allOptions()
{
    QList<ModelFileFormat> found;
    for (const ModelFileFormat target : all()) {
        for (const ModelFileFormat source : ModelFileFormat::allCases()) {
            if (options(source).contains(target)) {
                found.append(target);
                break;
            }
        }
    }
    return found;
}

std::optional<AppError> validate(ModelFileFormat target, ModelFileFormat source)
{
    const QList<ModelFileFormat> possible = options(source);
    // Comes first, since the error below would otherwise offer an empty list of alternatives.
    if (possible.isEmpty())
        return AppError::conversionSourceUnsupported(source.displayName());
    if (possible.contains(target))
        return std::nullopt;
    return AppError::conversionFormatUnsupported(source.displayName(), target.displayName(), alternatives(possible));
}

QString alternatives(const QList<ModelFileFormat>& formats)
{
    QStringList names;
    for (const ModelFileFormat format : formats)
        names.append(format.displayName());
    // A single name is returned alone and no name gives an empty text. USDZ, STL and OBJ give
    // "USDZ, STL ou OBJ".
    if (names.size() < 2)
        return names.join(QString());
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QLatin1Char(' ') + AppResources::text("ou") + QLatin1Char(' ') + last;
}

QString fileName(const QString& objectName, const QString& extension)
{
    QString name = objectName;
    name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-')).remove(QChar(0));
    name = name.trimmed();
    if (name.isEmpty())
        name = AppResources::text("Objet");
    const QString suffix = QLatin1Char('.') + extension;
    constexpr qsizetype maximumBytes = 255;
    // The limit counts UTF-8 bytes: beside a suffix such as ".stl", 251 remain, or 125 letters of
    // two bytes. A surrogate pair is cut whole, since half of one is not valid text.
    while (!name.isEmpty() && (name + suffix).toUtf8().size() > maximumBytes)
        name.chop(name.size() >= 2 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
    return name + suffix;
}

std::optional<QString> privateFolder(const QString& parent)
{
    const QString folder = QDir(parent).filePath(QStringLiteral("Conversions Ovrane"));
    // A folder someone else made, or a link put in its place, is never written into.
    if (!StandardPaths::ensurePrivateDirectory(folder))
        return std::nullopt;
    return folder;
}

void prune(const QString& folder, const QDateTime& now)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // The birth time is often unknown on Linux: the last change counts then, so a folder
        // another conversion is still writing is never taken for an old one.
        QDateTime made = entry.birthTime();
        if (!made.isValid())
            made = entry.lastModified();
        // 3599 seconds stays, 3600 goes. A date after `now` counts negative and stays; an entry
        // without a valid date goes.
        if (made.isValid() && made.secsTo(now) < 3600)
            continue;
        // A link to a folder is removed as a link; removeRecursively would empty the folder it
        // points to.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

} // namespace ConversionTargets
