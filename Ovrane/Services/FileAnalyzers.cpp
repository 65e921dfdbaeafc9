/*
 * Runs analyses of bookmarked model files as cancellable jobs on the lowered pool. Each public
 * future method copies the bookmark data into a job and passes it to runAnalysis(), which supplies
 * the cancellation check. The mesh and STL jobs go through static functions that can also be
 * called directly on the current thread; the others hand the bookmark to a dedicated loader or
 * detector. Failures along the way become an empty optional, without a reason.
 */
#include "Services/FileAnalyzers.h"

#include "Bookmarks/Bookmark.h"
#include "Cloud/CloudFolder.h"
#include "Cloud/FileLocationDetector.h"
#include "Concurrency/BackgroundTask.h"
#include "Defaults/UserDefaults.h"
#include "Geometry/MeshInspector.h"
#include "ModelFiles/STLMeshReader.h"
#include "Services/AppSceneLoading.h"
#include "Services/FormatDetailsLoader.h"
#include "ThreeMF/ThreeMFPackageDetails.h"

#include <QFileInfo>

#include <functional>

namespace {

// Runs the work on the lowered pool (the user does not wait on it frame by frame), asking the
// future's cancellation between its steps; a cancelled future keeps no answer.
template <class T>
QFuture<std::optional<T>> runAnalysis(std::function<std::optional<T>(const std::function<bool()>&)> work)
{
    // The check given to the work refers to the task handle, so the work must use it only during
    // the call and not store it.
    return BackgroundTask::runCancellable(WorkPools::lowered(), [work = std::move(work)](BackgroundTask::Handle& task) {
        return work([&task] { return task.isCancelled(); });
    });
}

// The bookmark's file as a local path; none when it does not resolve.
std::optional<QString> resolvedPath(const QByteArray& bookmarkData)
{
    const auto resolved = Bookmark::resolve(bookmarkData);
    // A bookmark may resolve to an address that is not a local file; it has no path to open, so it
    // counts as unresolved.
    if (!resolved || !resolved->url.isLocalFile())
        return std::nullopt;
    return resolved->url.toLocalFile();
}

} // namespace

std::optional<MeshInspection> FileAnalyzers::inspectMesh(const QByteArray& bookmarkData,
                                                         const std::function<bool()>& isCancelled)
{
    const std::optional<QString> path = resolvedPath(bookmarkData);
    if (!path)
        return std::nullopt;
    // The format comes from the extension of the resolved file, so a file renamed since the
    // bookmark was made is read according to its present name.
    const ModelFileFormat format = ModelFileFormat::fromFileExtension(QFileInfo(*path).suffix());
    const auto parts = AppSceneLoading::sharedSceneLoader().loadParts(*path, format);
    // The load is given no cancellation token, so a cancellation during it is noticed only here,
    // in time to skip the inspection.
    if (!parts || isCancelled())
        return std::nullopt;
    const auto inspection = MeshInspector::inspect(*parts, MeshInspector::withTopology);
    if (!inspection)
        return std::nullopt;
    return *inspection;
}

std::optional<STLFileReport> FileAnalyzers::makeSTLReport(const QByteArray& bookmarkData,
                                                          const std::function<bool()>& isCancelled)
{
    const std::optional<QString> path = resolvedPath(bookmarkData);
    if (!path)
        return std::nullopt;
    // The last check before the report, which reads the file in one call without the cancellation
    // function.
    if (isCancelled())
        return std::nullopt;
    const auto report = STLMeshReader::report(*path);
    if (!report)
        return std::nullopt;
    return *report;
}

QFuture<std::optional<MeshInspection>> FileAnalyzers::meshInspection(const QByteArray& bookmarkData)
{
    // The bookmark is captured by value because the job may start after the caller's own copy is
    // gone.
    return runAnalysis<MeshInspection>(
        [bookmarkData](const std::function<bool()>& isCancelled) { return inspectMesh(bookmarkData, isCancelled); });
}

QFuture<std::optional<STLFileReport>> FileAnalyzers::stlReport(const QByteArray& bookmarkData)
{
    return runAnalysis<STLFileReport>(
        [bookmarkData](const std::function<bool()>& isCancelled) { return makeSTLReport(bookmarkData, isCancelled); });
}

QFuture<std::optional<FormatDetails>> FileAnalyzers::formatDetails(ModelFileFormat format, const QByteArray& bookmarkData)
{
    // The cancellation check is ignored: the load is a single step, and runs to its end once
    // started.
    return runAnalysis<FormatDetails>(
        [format, bookmarkData](const std::function<bool()>&) { return FormatDetailsLoader::load(format, bookmarkData); });
}

QFuture<std::optional<ThreeMFDetails>> FileAnalyzers::threeMFDetails(const QByteArray& bookmarkData)
{
    return runAnalysis<ThreeMFDetails>(
        [bookmarkData](const std::function<bool()>&) { return ThreeMFPackageDetails::loadThreeMFDetails(bookmarkData); });
}

QFuture<std::optional<FileLocationKind>> FileAnalyzers::fileLocation(const QByteArray& bookmarkData)
{
    // Chosen here so that the job holds the preferences and not this analyzer. The preferences
    // must therefore outlive the job, while the analyzer need not.
    const UserDefaults* defaults = m_defaults ? m_defaults : &UserDefaults::standard();
    return runAnalysis<FileLocationKind>([bookmarkData, defaults](const std::function<bool()>&) {
        // The cloud folder and the mounts are looked up when the job runs, not when the future is
        // requested.
        return FileLocationDetector::detect(bookmarkData, CloudFolder::configuredPath(*defaults), MountTable::system());
    });
}
