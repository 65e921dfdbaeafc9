#pragma once

#include "Concurrency/CancellationToken.h"
#include "Core/Result.h"
#include "Geometry/MeshPart.h"
#include "Geometry/SceneLoadingError.h"

#include <QString>

#include <vector>

// How the scene loader reaches the application's 3MF decoder: one operation that decodes a
// 3MF file into one part per mesh, in the decoder's order. The loader calls it only for 3MF
// files that passed the 3MF size check, applies its own checks to what comes back (the
// triangle limit, geometry present) and passes every error on unchanged: the decoder's own
// failures as SceneLoadingError::decoderFailed with their message, withoutGeometry when the
// file holds no mesh, cancelled when the token was cancelled. The decoder applies no size or
// triangle limit of its own. Called from worker threads; implementations keep no state that
// two loads could race on (or guard it).
class ThreeMFSceneDecoding {
public:
    virtual ~ThreeMFSceneDecoding() = default;

    virtual Result<std::vector<MeshPart>, SceneLoadingError>
    decodeMeshParts(const QString& path, const CancellationToken& cancellation) const = 0;
};
