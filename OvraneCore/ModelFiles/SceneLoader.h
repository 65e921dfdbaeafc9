#pragma once

#include "Concurrency/CancellationToken.h"
#include "Core/Result.h"
#include "Formats/ModelFileFormat.h"
#include "Geometry/MeshPart.h"
#include "Geometry/SceneLoadingError.h"
#include "Geometry/ThreeMFSceneDecoding.h"
#include "SceneGraph/Scene.h"
#include "SceneGraph/SceneNode.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The one road from a model file to mesh parts. The reader is chosen by the format the
// caller gives: the own STL and glTF/GLB readers, the application's 3MF decoder (through
// ThreeMFSceneDecoding), or the model importer (Platform/ModelIO) for COLLADA, USDZ, OBJ, PLY
// and the other extensions it imports. Whatever the reader, the same limits and checks apply
// (file size before opening, 4,000,000 triangles, some triangle with finite corners within the
// depth limit), and
// every refusal is a SceneLoadingError; a load gives all its parts or an error, never part
// of them.
//
// Loads are synchronous and stateless (apart from the decoder fixed at construction): run
// them on worker threads, as many at once as wanted. Cancellation is checked before the file
// is touched, inside the readers, and once more after the read.
class SceneLoader {
public:
    // Without a decoder, 3MF files are refused with decoderMissing("3MF").
    explicit SceneLoader(std::shared_ptr<const ThreeMFSceneDecoding> threeMFDecoder = nullptr)
        : m_threeMFDecoder(std::move(threeMFDecoder)) {}

    const std::shared_ptr<const ThreeMFSceneDecoding>& threeMFDecoder() const { return m_threeMFDecoder; }

    // A non-empty list of parts whose trees hold some geometry and at most 4,000,000
    // triangles in all, in reader order. The caller derives the format from the path
    // (ModelFileFormat::fromFileExtension).
    Result<std::vector<MeshPart>, SceneLoadingError>
    loadParts(const QString& path, ModelFileFormat format,
              const CancellationToken& cancellation = CancellationToken::none()) const;
    // loadParts followed by makeScene / makeNode.
    Result<Scene, SceneLoadingError> loadScene(const QString& path, ModelFileFormat format,
                                               const CancellationToken& cancellation = CancellationToken::none()) const;
    Result<std::shared_ptr<SceneNode>, SceneLoadingError>
    loadNode(const QString& path, ModelFileFormat format,
             const CancellationToken& cancellation = CancellationToken::none()) const;

    // A new scene whose root gets every part's node (not a copy) as a child, in order.
    static Scene makeScene(const std::vector<MeshPart>& parts);
    // One part: its own node. Otherwise a new empty node with every part's node as a child,
    // in order (an empty node for no parts).
    static std::shared_ptr<SceneNode> makeNode(const std::vector<MeshPart>& parts);

    // The parts of an imported scene's root. A root with a geometry and no children is one
    // part (its name, a copy of it). Otherwise one part per child (its name, a copy of its
    // tree, the root's transform composed in front of its own), preceded by a part of the
    // root's own geometry when it has one, so nothing an importer leaves on the root is lost.
    // Copies share the geometry.
    static std::vector<MeshPart> parts(const SceneNode& root);

    // The tree walks of Geometry/SceneTreeWalks, where the inspection finds them too.
    static std::int64_t triangleCount(const SceneNode& node, int depth = 0);
    // Whether the node or a descendant within the depth limit has a geometry.
    static bool containsGeometry(const SceneNode& node, int depth = 0);
    // Whether the node or a descendant within the depth limit has a readable triangle whose
    // three corners are finite: a model without one (a point cloud, positions all infinite)
    // has no usable geometry.
    static bool containsFiniteTriangle(const SceneNode& node, int depth = 0);

private:
    Result<std::vector<MeshPart>, SceneLoadingError> readParts(const QString& path, ModelFileFormat format,
                                                               const CancellationToken& cancellation) const;

    std::shared_ptr<const ThreeMFSceneDecoding> m_threeMFDecoder;
};
