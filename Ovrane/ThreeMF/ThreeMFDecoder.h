#pragma once

#include "Concurrency/CancellationToken.h"
#include "Core/Result.h"
#include "ThreeMF/ThreeMFDecoderError.h"
#include "ThreeMF/ThreeMFLimits.h"
#include "ThreeMF/ThreeMFMesh.h"

#include <QString>
#include <QThreadPool>

#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The application's front door for 3MF geometry: a .3mf file to its placed meshes. It keeps
// the meshes of the most recently used files (at most 12, and at most a byte budget), and
// concurrent requests for one file share one decoding run. Failures are not cached: the next
// request decodes again. Thread-safe; runs execute on the decoder's own threads, so a caller
// that stops waiting (its token cancelled) leaves the run to finish and be cached.
class ThreeMFDecoder {
public:
    using Meshes = std::shared_ptr<const std::vector<ThreeMFMesh>>;

    // Identifies one version of a file: standardised path (no "." or ".." pieces, links not
    // resolved), size and modification time (0 and none when they cannot be read).
    struct CacheKey {
        QString path;
        std::int64_t fileSize = 0;
        std::optional<std::int64_t> modificationNanoseconds;

        friend bool operator==(const CacheKey&, const CacheKey&) = default;
        friend auto operator<=>(const CacheKey& a, const CacheKey& b)
        {
            if (const int c = QString::compare(a.path, b.path); c != 0)
                return c <=> 0;
            if (a.fileSize != b.fileSize)
                return a.fileSize <=> b.fileSize;
            return a.modificationNanoseconds <=> b.modificationNanoseconds;
        }
    };

    static constexpr std::size_t defaultCacheLimit = 12;
    static constexpr std::uint64_t defaultCacheByteLimit = 768ull * 1024 * 1024;

    explicit ThreeMFDecoder(std::size_t cacheLimit = defaultCacheLimit, std::uint64_t cacheByteLimit = defaultCacheByteLimit,
                            ThreeMFLimits limits = {});
    // Waits for the runs under way.
    ~ThreeMFDecoder();
    ThreeMFDecoder(const ThreeMFDecoder&) = delete;
    ThreeMFDecoder& operator=(const ThreeMFDecoder&) = delete;

    // The one decoder of the process (never destroyed).
    static ThreeMFDecoder& shared();

    // The file's meshes: from the cache, from a run under way, or from a new run. cancelled
    // when the token is cancelled while waiting (the run goes on).
    Result<Meshes, ThreeMFDecoderError> decode(const QString& path,
                                               const CancellationToken& cancellation = CancellationToken::none());

    static CacheKey cacheKey(const QString& path);

    // What the cache holds now, least recently used first.
    std::vector<CacheKey> cachedKeys() const;
    std::uint64_t cachedByteCount() const;

private:
    struct Run {
        std::mutex mutex;
        std::condition_variable finished;
        std::optional<Result<Meshes, ThreeMFDecoderError>> result;
    };
    struct Entry {
        Meshes meshes;
        std::uint64_t bytes = 0;
        std::list<CacheKey>::iterator order;
    };

    void touch(Entry& entry);
    void store(const CacheKey& key, const Meshes& meshes);

    std::size_t m_cacheLimit;
    std::uint64_t m_cacheByteLimit;
    ThreeMFLimits m_limits;
    mutable std::mutex m_mutex;
    std::map<CacheKey, Entry> m_meshCache;
    std::list<CacheKey> m_cacheOrder; // least recently used first
    std::uint64_t m_cachedBytes = 0;
    std::map<CacheKey, std::shared_ptr<Run>> m_inFlightDecodes;
    QThreadPool m_pool;
};

namespace ThreeMFDecoding {

// One decoding run, independent of any cache: check the package, inflate its model parts in
// memory, parse and place its meshes.
Result<std::vector<ThreeMFMesh>, ThreeMFDecoderError> decodeMeshes(const QString& path, const ThreeMFLimits& limits,
                                                                   const CancellationToken& cancellation = CancellationToken::none());

} // namespace ThreeMFDecoding
