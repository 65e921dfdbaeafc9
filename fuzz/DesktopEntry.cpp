// Desktop entries the user picks as their slicer: any bytes through the parser, then the
// command's expansion with hostile file names.
#include "Desktop/ApplicationLaunch.h"
#include "Desktop/DesktopEntry.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto entry = DesktopEntry::parse(bytes, QStringLiteral("fr_FR"));
    if (!entry)
        return 0;
    if (entry->command.isEmpty() || entry->command.first().isEmpty())
        __builtin_trap();
    const QStringList files{QStringLiteral("/tmp/a b;$(x).stl"), QStringLiteral("/tmp/-rf \"q\".3mf")};
    const auto launches = ApplicationLaunch::launches(entry->command, files, entry->name, QStringLiteral("/e.desktop"));
    if (launches.empty())
        __builtin_trap();
    // Without any field code the files come last, each whole and alone.
    if (!entry->command.join(QLatin1Char(' ')).contains(QLatin1Char('%'))
        && launches.front().arguments.mid(launches.front().arguments.size() - 2) != files)
        __builtin_trap();
    return 0;
}
