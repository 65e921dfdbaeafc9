#pragma once

#include "Concurrency/CancellationToken.h"
#include "Core/Result.h"
#include "ModelIO/ModelAsset.h"
#include "ModelIO/ModelIOError.h"
#include "SceneGraph/SceneNode.h"

#include <assimp/scene.h>

#include <cstdint>
#include <memory>

// Between the importer library's scenes and the scene graph, both ways. Every walk is
// iterative; every index the library hands over is checked before it is used.
namespace AssimpSceneConversion {

// Whether every mesh of the scene is vertices alone (a point cloud): the library's validation
// refuses meshes without faces, where such a scene is only a model without triangles.
bool isPointCloud(const aiScene& scene);

// The triangles of the node tree: faces of three valid indices of each mesh a node refers
// to, counted once per node that refers to it.
std::int64_t triangleCount(const aiScene& scene);

// The scene graph of an imported scene: one node per node (name, transform, children), and
// for a node with meshes one geometry whose vertex source concatenates the meshes' vertices
// (and a normal source when every mesh has normals), one triangle element and one material
// (diffuse colour) per mesh that has triangles, and one point element per mesh of vertices alone. Nodes referring to the same meshes share one
// geometry. Faces other than triangles are left out (the import triangulates polygons).
Result<ModelAsset, ModelIOError> makeAsset(const aiScene& scene, const CancellationToken& cancellation);

// An importer-library scene of the node tree, for its exporters: one node per node with its
// name and transform, one mesh per triangle element (its vertices gathered, triangles that
// name a vertex outside the positions dropped) with a material of the element's diffuse colour.
std::unique_ptr<aiScene> makeScene(const SceneNode& root);

} // namespace AssimpSceneConversion
