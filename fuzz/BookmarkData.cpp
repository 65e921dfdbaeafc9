// Bookmarks arrive from outside: restored from backup files and synced from other machines.
// Reading one, and telling the storage kind of the file it names, must give a file or
// nothing. The same bytes also go through the mount-table parser, which reads a kernel text
// that names paths chosen by whoever mounted them.
#include "Bookmarks/Bookmark.h"
#include "Bookmarks/MountTable.h"
#include "Cloud/FileLocationDetector.h"

#include <QByteArray>

#include <cstdint>

namespace {

class NoMounts : public MountTable {
public:
    QList<MountEntry> mounts() const override { return {}; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const NoMounts none;
    (void)Bookmark::filesystemIdentifier(bytes);
    if (auto resolved = Bookmark::resolve(bytes, none); resolved && !resolved->url.isLocalFile())
        __builtin_trap();
    (void)FileLocationDetector::detect(bytes, QStringLiteral("/nonexistent-cloud"), none);
    (void)SystemMountTable::parseMountInfo(bytes);
    return 0;
}
