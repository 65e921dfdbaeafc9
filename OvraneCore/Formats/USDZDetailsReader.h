#pragma once

#include "Formats/USDZDetails.h"

#include <QByteArrayView>

#include <optional>

// Lists a USDZ package's central directory and summarises it.
namespace USDZDetailsReader {

// None when ZipDirectoryReader::entries lists no file.
std::optional<USDZDetails> read(QByteArrayView archive);

} // namespace USDZDetailsReader
