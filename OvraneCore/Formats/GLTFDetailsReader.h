#pragma once

#include "Formats/GLTFDetails.h"

#include <QByteArrayView>

#include <optional>

// Reads GLTFDetails from a glTF file's JSON alone (the JSON chunk of a GLB container): no
// buffer, image or other file is followed, and array elements are counted, not decoded.
namespace GLTFDetailsReader {

inline constexpr qsizetype maxJSONByteCount = 16'777'216;

// The whole file's bytes; none for a malformed container, a JSON text over 16 MiB, a syntax
// error or a top level that is not an object.
std::optional<GLTFDetails> read(QByteArrayView content);

} // namespace GLTFDetailsReader
