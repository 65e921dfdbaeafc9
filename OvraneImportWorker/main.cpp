// The import worker: waits for its one request (ImportWorkerProtocol) on its standard input,
// reads that model file through the importer library and writes the asset (or the importer's
// error) to descriptor 3 for the application, which started it, then ends. The application
// may start it ahead of need, so it is ready when a file comes. The request's ceilings are set
// before the file is read; reaching the memory ceiling ends the process with
// ImportWorker::memoryExitCode, overrunning the CPU time ends it on SIGXCPU.
#include "Files/DescriptorIO.h"
#include "ModelIO/ImportWorker.h"
#include "ModelIO/ImportWorkerProtocol.h"
#include "ModelIO/ModelImporter.h"

#include <QFile>

#include <csignal>
#include <cstdint>
#include <new>
#include <span>

#include <sys/resource.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OVRANE_WORKER_UNDER_ASAN 1
#endif
#endif

#ifdef OVRANE_WORKER_UNDER_ASAN
// The sanitizer reserves far more address space than any ceiling: under it (fuzz builds) its
// allocator's limits stand in for the address-space ceiling, and an allocation beyond them ends
// the worker with the sanitizer's report (the parent sees a reader that stopped). The
// library's leaks end with the process and are not ours to report.
extern "C" const char* __asan_default_options()
{
    return "max_allocation_size_mb=2048:hard_rss_limit_mb=3072:detect_leaks=0";
}
#endif

namespace {

constexpr int replyDescriptor = 3;
constexpr int usageExitCode = 2;
constexpr int writeExitCode = 3;

bool writeAll(std::span<const std::byte> bytes)
{
    return DescriptorIO::writeAll(replyDescriptor, bytes.data(), bytes.size()) == 0;
}

bool readAll(std::span<std::byte> bytes) { return DescriptorIO::readAll(STDIN_FILENO, bytes.data(), bytes.size()); }

void setLimit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit limit{soft, hard};
    ::setrlimit(resource, &limit);
}

} // namespace

int main()
{
    // While it waits to be asked, the worker makes the library build its readers once, so the
    // pages and symbols that every read needs are ready when the file comes.
    (void)ModelImporter::importFileInThisProcess(QStringLiteral("/nonexistent/ovrane-import-worker.obj"));
    const auto request = ImportWorkerProtocol::readRequest(readAll);
    if (!request)
        return usageExitCode;
    ModelImporter::Options options;
    options.maximumTriangleCount = request->maximumTriangleCount;
    options.maximumByteCount = request->maximumByteCount;
    const rlim_t memoryBytes = request->memoryBytes;
    const rlim_t cpuSeconds = request->cpuSeconds;

    // No core file for a crash inside the library; no memory or time beyond the ceilings.
    setLimit(RLIMIT_CORE, 0, 0);
#ifndef OVRANE_WORKER_UNDER_ASAN
    setLimit(RLIMIT_AS, memoryBytes, memoryBytes);
#endif
    setLimit(RLIMIT_CPU, cpuSeconds, cpuSeconds + 1);
    // Whatever the library does with a failed allocation, the process ends saying why.
    std::set_new_handler([] { ::_exit(ImportWorker::memoryExitCode); });
    std::signal(SIGPIPE, SIG_IGN);

    const QString path = QFile::decodeName(request->path);
    const auto asset = ModelImporter::importFileInThisProcess(path, options);
    const bool written = asset ? ImportWorkerProtocol::writeAsset(*asset, writeAll)
                               : ImportWorkerProtocol::writeError(asset.error(), writeAll);
    // The scene graph and the library's statics need no freeing: the process ends here.
    ::_exit(written ? 0 : writeExitCode);
}
