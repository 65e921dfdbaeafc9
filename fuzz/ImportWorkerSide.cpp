// The import worker's side in this very process: any bytes that pass the checks made before a
// worker starts go through the importer library, our conversion of its scene into the scene
// graph, and the reply the worker writes, which the parent's reader must take back as the same
// asset. Written to disk as OBJ, PLY, COLLADA or OFF (chosen by the first byte), as in the
// AssimpImport target.
//
// The library's own readers fault on some inputs (writes near address 0, in the library's code):
// the worker process exists for them. Such a fault, when the faulting instruction lies in the
// library, ends this input only; a fault anywhere else (our conversion, the protocol) is reported
// as ever.
#include "ModelIO/ImportWorkerProtocol.h"
#include "ModelIO/ModelImporter.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include <dlfcn.h>
#include <ucontext.h>

namespace {

sigjmp_buf libraryFault;
volatile sig_atomic_t insideLibrary = 0;
struct sigaction previousHandlers[NSIG];

// Whether an instruction address lies in the importer library's code.
bool inImporterLibrary(const void* address)
{
    Dl_info info{};
    return dladdr(address, &info) && info.dli_fname && std::strstr(info.dli_fname, "libassimp");
}

const void* faultingInstruction(void* context)
{
#if defined(__x86_64__)
    return reinterpret_cast<const void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<const void*>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
    (void)context;
    return nullptr;
#endif
}

void onFault(int signal, siginfo_t* info, void* context)
{
    if (insideLibrary && inImporterLibrary(faultingInstruction(context)))
        siglongjmp(libraryFault, 1);
    // Not the library's: the sanitizer's handler reports it.
    const struct sigaction& previous = previousHandlers[signal];
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) {
            previous.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

bool write(const QString& path, std::string_view bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

} // namespace

// No leak reports: the library's own leaks, and the frames a fault in the library leaves
// behind (ours among them, jumped over), end with the worker's process in the real road. Our
// conversion's memory faults are still reported.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    struct sigaction action {};
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        sigaction(signal, &action, &previousHandlers[signal]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const QString extensions[] = {QStringLiteral("obj"), QStringLiteral("ply"), QStringLiteral("dae"), QStringLiteral("off")};
    static QTemporaryDir folder;
    const QString& extension = extensions[data[0] % 4];
    const std::string_view model(reinterpret_cast<const char*>(data + 1), size - 1);
    if (model.empty() || !ModelImporter::passesReaderChecks(std::as_bytes(std::span(model)), extension))
        return 0;
    const QString path = folder.filePath(QStringLiteral("model.") + extension);
    if (!write(path, model))
        return 0;

    ModelImporter::Options options;
    options.maximumTriangleCount = 1'000'000;
    // The library's read, the validation and our conversion, as the worker runs them.
    insideLibrary = 1;
    if (sigsetjmp(libraryFault, 1) != 0) {
        insideLibrary = 0;
        return 0; // the library faulted in its own code: the worker's process ends, not ours
    }
    const auto asset = ModelImporter::importFileInThisProcess(path, options);
    insideLibrary = 0;

    // The reply the worker writes, read back by the parent's reader.
    std::vector<std::byte> reply;
    const ImportWorkerProtocol::Sink sink = [&](std::span<const std::byte> bytes) {
        reply.insert(reply.end(), bytes.begin(), bytes.end());
        return true;
    };
    if (!(asset ? ImportWorkerProtocol::writeAsset(*asset, sink) : ImportWorkerProtocol::writeError(asset.error(), sink)))
        __builtin_trap();
    std::size_t at = 0;
    const ImportWorkerProtocol::Source source = [&](std::span<std::byte> bytes) {
        if (reply.size() - at < bytes.size())
            return false;
        std::memcpy(bytes.data(), reply.data() + at, bytes.size());
        at += bytes.size();
        return true;
    };
    const auto back = ImportWorkerProtocol::read(
        source, ImportWorkerProtocol::limits(options.maximumTriangleCount, std::uint64_t(model.size())), path);
    if (asset) {
        if (!asset->root || asset->triangleCount < 0 || asset->triangleCount > options.maximumTriangleCount)
            __builtin_trap();
        // What the worker writes, the parent takes, with the same triangles.
        if (!back || back->triangleCount != asset->triangleCount)
            __builtin_trap();
    } else if (back || back.error().kind != asset.error().kind) {
        __builtin_trap();
    }
    return 0;
}
