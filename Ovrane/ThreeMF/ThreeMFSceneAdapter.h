#pragma once

#include "Geometry/ThreeMFSceneDecoding.h"

#include <memory>

// The application's 3MF decoder as the scene loader sees it: a file decoded by
// ThreeMFDecoder::shared() (so every load of the application shares its mesh cache), one
// part per placed mesh, in the decoder's order, each a new node holding the mesh's
// flat-shaded geometry at the identity (positions are already placed). Stateless.
class ThreeMFSceneAdapter final : public ThreeMFSceneDecoding {
public:
    // The decoder's failures become decoderFailed with their French message, a cancelled
    // wait becomes cancelled, and a file without meshes withoutGeometry.
    Result<std::vector<MeshPart>, SceneLoadingError> decodeMeshParts(const QString& path,
                                                                     const CancellationToken& cancellation) const override;
};

// The process-wide adapter handed to every SceneLoader of the application.
const std::shared_ptr<const ThreeMFSceneDecoding>& sharedThreeMFSceneDecoder();
