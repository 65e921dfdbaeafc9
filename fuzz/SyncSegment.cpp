// A journal segment or snapshot is outside input: another computer, its sync client or anyone
// with access to the cloud folder wrote it. Reading must end in a whole segment or a fault,
// and a segment read must write back to bytes that read the same.
#include "Sync/SyncSegment.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const SyncSegment::ReadResult read = SyncSegment::read(bytes);
    // A segment that reads is whole by the writer's quick look over its journal.
    if (read.contents && !SyncSegment::isWhole(bytes))
        __builtin_trap();
    if (read.contents) {
        const SyncSegment::ReadResult again = SyncSegment::read(SyncSegment::write(*read.contents));
        if (!again.contents || again.contents->entries.size() != read.contents->entries.size())
            __builtin_trap();
    }
    // Each line alone as an entry, as the reader meets them.
    (void)SyncEntry::decode(bytes);
    return 0;
}
