// The format file and the computers' description files of the cloud folder, and the file names
// the mirror accepts there, are outside input: any of them may come from another computer or
// another program. Readers end in a whole description or nothing.
#include "Sync/SyncDescriptions.h"
#include "Sync/SyncNames.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto format = SyncDescriptions::readFormat(bytes))
        if (!SyncDescriptions::readFormat(SyncDescriptions::write(*format)))
            __builtin_trap();
    if (const auto device = SyncDescriptions::readDevice(bytes))
        if (!SyncDescriptions::readDevice(SyncDescriptions::write(*device)))
            __builtin_trap();
    const QString name = QString::fromUtf8(bytes.first(std::min<qsizetype>(bytes.size(), 200)));
    (void)SyncNames::segmentSequence(name);
    (void)SyncNames::snapshotOf(name);
    (void)SyncNames::deviceOfFileName(name);
    (void)SyncNames::classify(name);
    return 0;
}
