#pragma once

#include "Formats/ThreeMFDetailEntry.h"

#include <QByteArrayView>
#include <QString>

#include <vector>

// Reads the raw setting entries of one slicer settings file of a 3MF package: a JSON
// document flattened into dotted paths, or else "key = value" lines (INI sections included).
namespace ThreeMFSettingsReader {

// The most raw entries one package contributes.
inline constexpr int maxEntries = 1000;
// The most characters of a value kept before it is shortened with "…".
inline constexpr int maxValueLength = 200;
// Nested JSON deeper than this is not descended into: a hostile file cannot exhaust the stack.
inline constexpr int maxJSONDepth = 64;

// At most `limit` entries in file order, labelled `prefix` + "." + key path. Never fails:
// unreadable content gives no entries.
std::vector<ThreeMFDetailEntry> entries(QByteArrayView content, const QString& prefix, int limit);

// A value as shown: white space runs collapsed to one space, ends trimmed, and shortened
// to 200 characters plus "…" when longer.
QString compacted(const QString& value);

} // namespace ThreeMFSettingsReader
