#pragma once

#include "Concurrency/CancellationToken.h"
#include "Core/Result.h"
#include "ModelIO/ModelIOError.h"
#include "SceneGraph/SceneNode.h"

#include <QString>

// Writes a node tree with the importer library's exporters (Assimp): binary STL, OBJ with its
// material library beside it, binary PLY (ModelIOCapabilities::exportableExtensions()). The
// files are written into a temporary folder beside the destination and moved into place only
// when everything was written and the token was not cancelled, the model file last: a failed
// or cancelled export leaves nothing behind and the former destination as it was.
namespace ModelExporter {

// unsupportedFormat for an extension the table does not export; writeFailed when the
// exporter or the move fails; cancelled when the token is cancelled before the move.
Result<void, ModelIOError> exportScene(const SceneNode& root, const QString& destination, const QString& extension,
                                       const CancellationToken& cancellation = CancellationToken::none());

// The exporter's identifier for an exportable extension ("stlb", "obj", "plyb"), or empty.
QString exporterIdentifier(const QString& extension);

} // namespace ModelExporter
