#pragma once

#include "Formats/FormatDetails.h"
#include "Formats/ModelFileFormat.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Reads what a USDZ, OBJ, PLY, DAE, glTF or GLB file says about itself for the inspector's
// details tab: the bookmark is resolved (a stale one is used as it resolves, never written
// back), the size is checked first (above FormatDetails::maxFileByteCount nothing is read),
// then the whole file is read once, mapped into memory where the system allows it, and handed
// to the format's reader. Every failure gives none. Synchronous: run it on a worker thread.
namespace FormatDetailsLoader {

// Whether the format has details to read: usdz, obj, ply, dae, gltf and glb.
bool hasDetails(ModelFileFormat format);

std::optional<FormatDetails> load(ModelFileFormat format, const QByteArray& bookmarkData);
// The same on a path (what load does once the bookmark is resolved).
std::optional<FormatDetails> loadFile(ModelFileFormat format, const QString& path);

} // namespace FormatDetailsLoader
