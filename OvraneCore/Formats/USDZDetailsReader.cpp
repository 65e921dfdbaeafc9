/*
 * Chains the directory listing to the summary, handing the list over by move and passing a failed
 * listing on.
 */
#include "Formats/USDZDetailsReader.h"

#include "Formats/ZipDirectoryReader.h"

namespace USDZDetailsReader {

std::optional<USDZDetails> read(QByteArrayView archive)
{
    std::optional<std::vector<PackageFile>> files = ZipDirectoryReader::entries(archive);
    if (!files)
        return std::nullopt;
    return USDZDetails(std::move(*files));
}

} // namespace USDZDetailsReader
