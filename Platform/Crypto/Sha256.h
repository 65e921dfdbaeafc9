#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>

// SHA-256 through libcrypto, which uses the processor's SHA instructions where it has them
// (several times Qt's portable hash on a catalogue's gigabytes of thumbnails).
namespace Sha256 {

using Digest = std::array<std::uint8_t, 32>;

// One-shot: no state kept, safe on any thread.
Digest of(QByteArrayView bytes);
QByteArray bytesOf(QByteArrayView bytes);

} // namespace Sha256
