/*
 * Decodes a 3MF path through the shared decoder and wraps each resulting mesh in a named scene
 * node; the caller gets either the full list of parts or a single error, not a partial list.
 */
#include "ThreeMF/ThreeMFSceneAdapter.h"

#include "ThreeMF/ThreeMFDecoder.h"
#include "ThreeMF/ThreeMFGeometry.h"

Result<std::vector<MeshPart>, SceneLoadingError> ThreeMFSceneAdapter::decodeMeshParts(const QString& path,
                                                                                      const CancellationToken& cancellation) const
{
    auto meshes = ThreeMFDecoder::shared().decode(path, cancellation);
    if (!meshes) {
        if (meshes.error().isCancellation())
            return fail(SceneLoadingError::cancelled());
        return fail(SceneLoadingError::decoderFailed(meshes.error().description()));
    }
    if ((*meshes)->empty())
        return fail(SceneLoadingError::withoutGeometry());
    std::vector<MeshPart> parts;
    parts.reserve((*meshes)->size());
    // The token is read again before each mesh, since building geometry takes time after the
    // decoding is over; parts made so far go with the vector.
    for (const ThreeMFMesh& mesh : **meshes) {
        if (cancellation.isCancelled())
            return fail(SceneLoadingError::cancelled());
        auto node = SceneNode::make(ThreeMFGeometry::makeThreeMFGeometry(mesh.positions, mesh.indices, mesh.materialGroups));
        node->setName(mesh.name);
        parts.push_back({mesh.name, std::move(node)});
    }
    return parts;
}

const std::shared_ptr<const ThreeMFSceneDecoding>& sharedThreeMFSceneDecoder()
{
    // Initialised once, even when threads race to the first call.
    static const std::shared_ptr<const ThreeMFSceneDecoding> adapter = std::make_shared<ThreeMFSceneAdapter>();
    return adapter;
}
