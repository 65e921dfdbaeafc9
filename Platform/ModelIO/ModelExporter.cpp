/*
 * Builds an Assimp scene from a node tree, exports it into a temporary folder and renames the
 * results into the destination's directory. The steps depend on their order: each file is flushed
 * to disk before the last cancellation check, and only then do the renames start. Failures of the
 * exporter, the flush or a rename all come back as writeFailed.
 */
#include "ModelIO/ModelExporter.h"

#include "ModelIO/AssimpSceneConversion.h"
#include "ModelIO/ModelIOCapabilities.h"

#include <assimp/Exporter.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// fsync acts on the file, not on the descriptor that wrote it, so a read-only descriptor opened
// after the export is enough.
bool syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

// Assimp's plain "stl" and "ply" identifiers write text, so "STL" is lowered to "stl" and becomes
// "stlb"; "obj" passes through unchanged.
QString ModelExporter::exporterIdentifier(const QString& extension)
{
    const QString lower = extension.toLower();
    if (!ModelIOCapabilities::canExportFileExtension(lower))
        return {};
    if (lower == QLatin1String("stl"))
        return QStringLiteral("stlb");
    if (lower == QLatin1String("ply"))
        return QStringLiteral("plyb");
    return lower;
}

Result<void, ModelIOError> ModelExporter::exportScene(const SceneNode& root, const QString& destination,
                                                      const QString& extension, const CancellationToken& cancellation)
{
    const QString identifier = exporterIdentifier(extension);
    if (identifier.isEmpty())
        return fail(ModelIOError{ModelIOError::Kind::unsupportedFormat, destination, extension});
    const auto failed = [&] { return fail(ModelIOError{ModelIOError::Kind::writeFailed, destination, {}}); };
    if (cancellation.isCancelled())
        return fail(ModelIOError{ModelIOError::Kind::cancelled, destination, {}});

    const QFileInfo target(destination);
    // Created beside the destination because rename cannot cross file systems.
    QTemporaryDir folder(target.absoluteDir().filePath(QStringLiteral(".ovrane-export-XXXXXX")));
    if (!folder.isValid())
        return failed();
    // The final file name is used already here, since the OBJ exporter derives the material
    // library's name from it and writes that into the model.
    const QString written = folder.filePath(target.fileName());
    try {
        const auto scene = AssimpSceneConversion::makeScene(root);
        Assimp::Exporter exporter;
        if (exporter.Export(scene.get(), identifier.toStdString(), QFile::encodeName(written).toStdString()) != aiReturn_SUCCESS)
            return failed();
    } catch (...) {
        return failed();
    }
    if (!QFileInfo::exists(written))
        return failed();

    // Hidden entries are listed too, otherwise a destination whose name starts with a dot would
    // miss its flush.
    const QStringList files = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : files)
        if (!syncFile(folder.filePath(name)))
            return failed();
    // Last point where cancelling counts: once the renames begin they run to success or failure.
    if (cancellation.isCancelled())
        return fail(ModelIOError{ModelIOError::Kind::cancelled, destination, {}});
    // Companion files (the material library) first, so the model never names a missing file;
    // when a move fails, the companions already moved go again, so a failed export leaves none.
    QStringList moved;
    const auto failedAfterMoves = [&] {
        for (const QString& path : moved)
            QFile::remove(path);
        return failed();
    };
    for (const QString& name : files) {
        if (name == target.fileName())
            continue;
        const QString to = target.absoluteDir().filePath(name);
        // Unlike QFile::rename, the POSIX rename replaces an existing file.
        if (std::rename(QFile::encodeName(folder.filePath(name)).constData(), QFile::encodeName(to).constData()) != 0)
            return failedAfterMoves();
        moved.append(to);
    }
    if (std::rename(QFile::encodeName(written).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return failedAfterMoves();
    return {};
}
