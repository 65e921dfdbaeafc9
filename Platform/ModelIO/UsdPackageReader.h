#pragma once

#include "Core/Result.h"
#include "ModelIO/ModelIOError.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// The root layer of a USDZ package: the package's first file, which the format requires to be
// a USD layer. A binary layer (.usdc, or .usd holding the binary signature) is refused with
// binaryLayer before its bytes are inflated; anything else that is not a layer, or a package
// that cannot be read, with unreadable. The layer is inflated under maximumBytes (tooLarge
// above it) through the ZIP layer's bounded reading.
namespace UsdPackageReader {

Result<QByteArray, ModelIOError> rootLayer(const QString& path, std::uint64_t maximumBytes);

// Whether bytes start as a binary USD layer does ("PXR-USDC").
bool isBinaryLayer(const QByteArray& bytes);

} // namespace UsdPackageReader
