#pragma once

#include "Core/Result.h"
#include "ModelIO/ModelAsset.h"
#include "ModelIO/ModelIOError.h"
#include "ModelIO/ModelImporter.h"

#include <QString>

#include <cstddef>
#include <span>

// Our own reader of ASCII USD layers ("#usda" text), for the simple meshes that USDZ packages
// carry: every defined prim becomes a node named after it, with the transform of its xformOps
// (translate, scale, rotateX/Y/Z and the six rotateXYZ orders, orient, transform, each
// optionally inverted, composed in xformOpOrder); a Mesh prim gets one geometry of its points
// and its faces (faceVertexCounts and faceVertexIndices) triangulated as fans, wound the other
// way for a left-handed mesh. Layer metadata (units, up axis) is not applied. Prims only
// declared by over or class, materials and shaders make no node; composition (references,
// payloads, sublayers, variants) is not followed.
//
// Bounded: prims nest at most 256 deep; the triangles of the layer count against the
// caller's limit while they are read; the caller's token is polled while arrays are read. A
// mesh whose faces do not match its indices, or whose indices leave its points, makes the
// layer unreadable: the reader gives a whole scene or an error.
namespace UsdaReader {

inline constexpr int maximumPrimDepth = 256;

// binaryLayer for a binary layer's signature; unreadable for text that is not a USD layer.
Result<ModelAsset, ModelIOError> readLayer(std::span<const std::byte> bytes, const QString& path,
                                           const ModelImporter::Options& options = {});

} // namespace UsdaReader
