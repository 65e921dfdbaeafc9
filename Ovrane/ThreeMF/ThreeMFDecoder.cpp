/*
 * Decodes 3MF files into shared, immutable mesh lists and caches the results. A request in decode
 * first looks in the cache, then joins a run in progress for the same key, and otherwise starts
 * one on the pool. The run stores a success in the cache, then publishes its result to the waiting
 * callers. m_mutex guards the cache, its order list, the byte total and the table of runs, while
 * each run has its own mutex for its result.
 */
#include "ThreeMF/ThreeMFDecoder.h"

#include "ThreeMF/ThreeMFBuildResolver.h"
#include "ThreeMF/ThreeMFPackage.h"

#include <QDir>
#include <QFile>
#include <QRunnable>

#include <chrono>

#include <sys/stat.h>

namespace ThreeMFDecoding {

Result<std::vector<ThreeMFMesh>, ThreeMFDecoderError> decodeMeshes(const QString& path, const ThreeMFLimits& limits,
                                                                   const CancellationToken& cancellation)
{
    // The model parts are inflated in memory as the build names them; nothing is written.
    auto package = ThreeMFPackage::open(path, limits, cancellation);
    if (!package)
        return fail(package.error());
    return ThreeMFBuild::meshes(*package, limits, cancellation);
}

} // namespace ThreeMFDecoding

ThreeMFDecoder::ThreeMFDecoder(std::size_t cacheLimit, std::uint64_t cacheByteLimit, ThreeMFLimits limits)
    : m_cacheLimit(cacheLimit), m_cacheByteLimit(cacheByteLimit), m_limits(limits)
{
    // Runs of different files proceed side by side; the threads expire when idle.
    m_pool.setObjectName(QStringLiteral("3mf-decoding"));
    // At least four threads even on a small machine: 2 cores give 4, 16 give 16.
    m_pool.setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
}

ThreeMFDecoder::~ThreeMFDecoder()
{
    // Runs capture this and write to the members, so none may outlast them.
    m_pool.waitForDone();
}

ThreeMFDecoder& ThreeMFDecoder::shared()
{
    // Never destroyed: a run still going at exit must not meet a destroyed decoder.
    static ThreeMFDecoder* const decoder = new ThreeMFDecoder();
    return *decoder;
}

ThreeMFDecoder::CacheKey ThreeMFDecoder::cacheKey(const QString& path)
{
    CacheKey key;
    key.path = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    struct stat status {};
    // Size and time are part of the key, so a rewritten file normally misses the old entry. If
    // stat fails, the key keeps its defaults and decoding reports the failure.
    if (::stat(QFile::encodeName(path).constData(), &status) == 0) {
        key.fileSize = std::int64_t(status.st_size);
        key.modificationNanoseconds = std::int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    }
    return key;
}

Result<ThreeMFDecoder::Meshes, ThreeMFDecoderError> ThreeMFDecoder::decode(const QString& path,
                                                                            const CancellationToken& cancellation)
{
    const CacheKey key = cacheKey(path);
    std::shared_ptr<Run> run;
    {
        // One lock covers both lookups and the registration of a new run, so two simultaneous
        // requests cannot each start one.
        const std::lock_guard lock(m_mutex);
        if (const auto cached = m_meshCache.find(key); cached != m_meshCache.end()) {
            touch(cached->second);
            return cached->second.meshes;
        }
        if (const auto running = m_inFlightDecodes.find(key); running != m_inFlightDecodes.end()) {
            run = running->second;
        } else {
            run = std::make_shared<Run>();
            m_inFlightDecodes.emplace(key, run);
            const ThreeMFLimits limits = m_limits;
            m_pool.start([this, key, path, limits, run] {
                // No caller's token is passed, since a run may serve several callers and one
                // giving up must not end it for the others.
                auto decoded = ThreeMFDecoding::decodeMeshes(path, limits);
                Result<Meshes, ThreeMFDecoderError> result = decoded
                    ? Result<Meshes, ThreeMFDecoderError>(std::make_shared<const std::vector<ThreeMFMesh>>(std::move(*decoded)))
                    : Result<Meshes, ThreeMFDecoderError>(fail(decoded.error()));
                {
                    const std::lock_guard lock(m_mutex);
                    // Leaving the run table and entering the cache happen under one lock, so a
                    // later request cannot fall between them and decode again.
                    m_inFlightDecodes.erase(key);
                    if (result)
                        store(key, *result);
                }
                const std::lock_guard lock(run->mutex);
                run->result.emplace(std::move(result));
                run->finished.notify_all();
            });
        }
    }
    std::unique_lock lock(run->mutex);
    // The token does not wake the condition, so it is polled about every 50 ms. A result that is
    // already there wins over a cancellation.
    while (!run->result) {
        if (cancellation.isCancelled())
            return fail(ThreeMFDecoderError::cancelled());
        run->finished.wait_for(lock, std::chrono::milliseconds(50));
    }
    return *run->result;
}

void ThreeMFDecoder::touch(Entry& entry)
{
    // Splicing moves the node without invalidating iterators, so entry.order stays correct. The
    // caller holds m_mutex, as for store.
    m_cacheOrder.splice(m_cacheOrder.end(), m_cacheOrder, entry.order);
}

void ThreeMFDecoder::store(const CacheKey& key, const Meshes& meshes)
{
    std::uint64_t bytes = 0;
    for (const ThreeMFMesh& mesh : *meshes)
        bytes += mesh.byteCount();
    // An old entry under this key goes first, or its bytes would be counted twice and its key
    // listed twice.
    if (const auto existing = m_meshCache.find(key); existing != m_meshCache.end()) {
        m_cachedBytes -= existing->second.bytes;
        m_cacheOrder.erase(existing->second.order);
        m_meshCache.erase(existing);
    }
    m_cacheOrder.push_back(key);
    m_meshCache.emplace(key, Entry{meshes, bytes, std::prev(m_cacheOrder.end())});
    m_cachedBytes += bytes;
    // An entry larger than the whole byte budget is not kept at all.
    while (!m_cacheOrder.empty() && (m_cacheOrder.size() > m_cacheLimit || m_cachedBytes > m_cacheByteLimit)) {
        // With a budget of 100 and entries of 30 and 40, storing 120 takes the total from 190 to
        // 160, 120 and then 0. Callers that hold evicted meshes keep them through their shared
        // pointer.
        const auto oldest = m_meshCache.find(m_cacheOrder.front());
        m_cachedBytes -= oldest->second.bytes;
        m_meshCache.erase(oldest);
        m_cacheOrder.pop_front();
    }
}

std::vector<ThreeMFDecoder::CacheKey> ThreeMFDecoder::cachedKeys() const
{
    const std::lock_guard lock(m_mutex);
    return {m_cacheOrder.begin(), m_cacheOrder.end()};
}

std::uint64_t ThreeMFDecoder::cachedByteCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_cachedBytes;
}
