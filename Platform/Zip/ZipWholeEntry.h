#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

struct zip;

// One entry of an archive opened with libzip, read in one piece: the raw deflate stream is
// inflated with libdeflate into a buffer of exactly the declared size, several times faster
// than streaming it through zlib, and checked against the declared size and CRC. The output
// can never exceed the declared size, which the caller has already bounded.
namespace ZipWholeEntry {

// The entry's bytes when it is stored or deflated, not encrypted, declares at most maxBytes,
// and inflates to exactly its declared size with the declared CRC. Nothing otherwise: the
// caller then reads the entry as a stream, which stops at its own limits and says what is
// wrong.
std::optional<QByteArray> read(zip* archive, std::uint64_t index, std::uint64_t maxBytes);

} // namespace ZipWholeEntry
