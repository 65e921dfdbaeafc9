#pragma once

#include <QByteArrayView>
#include <QString>

// Text files that do not declare their encoding (OBJ, PLY headers, COLLADA values) are read
// as UTF-8 when they are valid UTF-8, and as ISO 8859-1 otherwise, which accepts every byte.
namespace TextDecoding {

bool isValidUtf8(QByteArrayView bytes);
QString decodeUndeclared(QByteArrayView bytes);

} // namespace TextDecoding
