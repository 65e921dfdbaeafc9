#include "ThreeMF/ThreeMFModelParts.h"

#include <QDirIterator>
#include <QFileInfo>

namespace ThreeMFModelParts {

Result<void, ThreeMFDecoderError> checkModelFile(const QString& path, std::uint64_t maxBytes)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink())
        return fail(ThreeMFDecoderError::make(ThreeMFDecoderError::Kind::modelFileNotFound));
    if (info.size() > 0 && std::uint64_t(info.size()) > maxBytes)
        return fail(ThreeMFDecoderError::make(ThreeMFDecoderError::Kind::modelTooLarge));
    return {};
}

Result<QString, ThreeMFDecoderError> mainModelFile(const QString& packageFolder, const ThreeMFLimits& limits)
{
    QString path = packageFolder + QLatin1Char('/') + QLatin1String(mainModelPath);
    if (!QFileInfo::exists(path)) {
        const QHash<QString, QString> parts = findPackageModelFiles(packageFolder);
        const auto it = parts.constFind(documentKey(QLatin1String(mainModelPath)));
        if (it == parts.constEnd())
            return fail(ThreeMFDecoderError::make(ThreeMFDecoderError::Kind::modelFileNotFound));
        path = *it;
    }
    if (auto checked = checkModelFile(path, limits.maxModelFileBytes); !checked)
        return fail(checked.error());
    return path;
}

bool isModelPartName(const QString& fileName)
{
    return fileName.endsWith(QLatin1String(".model"), Qt::CaseInsensitive);
}

QHash<QString, QString> findPackageModelFiles(const QString& packageFolder)
{
    QHash<QString, QString> parts;
    // Hidden files and folders are left out (QDir::Hidden not given).
    QDirIterator it(packageFolder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isFile() || !isModelPartName(info.fileName()))
            continue;
        if (const auto relative = relativePath(path, packageFolder))
            parts.insert(documentKey(*relative), path);
    }
    return parts;
}

QString documentKey(const QString& path)
{
    qsizetype begin = 0;
    qsizetype end = path.size();
    while (begin < end && path[begin] == u'/')
        ++begin;
    while (end > begin && path[end - 1] == u'/')
        --end;
    return path.sliced(begin, end - begin).toLower();
}

std::optional<QString> relativePath(const QString& file, const QString& folder)
{
    const QString resolvedFile = QFileInfo(file).canonicalFilePath();
    const QString resolvedFolder = QFileInfo(folder).canonicalFilePath();
    if (resolvedFile.isEmpty() || resolvedFolder.isEmpty())
        return std::nullopt;
    const QString prefix = resolvedFolder + QLatin1Char('/');
    if (!resolvedFile.startsWith(prefix))
        return std::nullopt;
    return resolvedFile.sliced(prefix.size());
}

} // namespace ThreeMFModelParts
