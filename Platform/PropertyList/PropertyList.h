#pragma once

#include "Core/Result.h"
#include "PropertyList/PropertyListError.h"
#include "PropertyList/PropertyListValue.h"

#include <QByteArray>

// XML property lists: written with QXmlStreamWriter, read strictly with QXmlStreamReader. The
// reader takes exactly the elements of PropertyListValue (dict, array, string, data, true,
// false, integer) under one <plist> root; anything else (unknown elements, text where none
// belongs, a key without a value, a duplicated key, bad Base64, an integer out of range) makes
// the whole input an error, never a partial value. Input size and nesting depth are bounded.
namespace PropertyList {

inline constexpr qsizetype maximumInputSize = 64 * 1024 * 1024;
inline constexpr int maximumDepth = 64;

QByteArray write(const PropertyListValue& root);
Result<PropertyListValue, PropertyListError> read(const QByteArray& bytes);

} // namespace PropertyList
