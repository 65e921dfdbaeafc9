#pragma once

#include "Formats/ThreeMFModelInfo.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

// Reads a 3MF main model part ("3D/3dmodel.model") as a stream, without building a tree:
// the model's unit, its object and build item counts, and its metadata elements with HTML
// markup turned into plain text. Vertices and triangles are not read.
namespace ThreeMFModelReader {

// None when the XML is malformed or truncated (nothing gathered before the fault is kept).
std::optional<ThreeMFModelInfo> read(QByteArrayView modelPart);

// A metadata text as shown: entities decoded up to three times, line and paragraph breaks
// and list items kept as line feeds and bullets, other tags removed, ends trimmed.
QString cleanedText(const QString& text);

} // namespace ThreeMFModelReader
