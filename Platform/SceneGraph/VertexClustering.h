#pragma once

#include "SceneGraph/SceneGeometry.h"

#include <cstdint>
#include <memory>

// A lighter stand-in for a geometry far finer than the image it is drawn into: space is cut
// into cubic cells, every corner falling in a cell is moved onto one corner of that cell (the
// first met, in element and triangle order, so the result does not depend on anything else),
// and the triangles that no longer span three cells are dropped, as are repeats of a triangle
// just kept. A corner moves by less than a cell's diagonal, so with cells below a pixel the
// outline drawn stays where the full mesh's is, while the drawing gets far fewer vertices.
//
// Only a geometry whose look rests on its positions alone is clustered: one vertex source of
// three-component floats, no normals, colours or texture coordinates, triangle elements only.
// The stand-in keeps the elements in order (each with its material) over one indexed vertex
// source; it has no hit-testing use (it is meant for one drawing).
namespace VertexClustering {

// None when the geometry is not of the kind above, when the cell is not a positive finite
// length, or when clustering would keep more than half its triangles (the full mesh is then
// as cheap to draw). cellSize is in the geometry's own coordinates.
std::shared_ptr<SceneGeometry> clustered(const SceneGeometry& geometry, double cellSize);

// The readable triangles of the geometry's triangle elements.
std::int64_t triangleCount(const SceneGeometry& geometry);

} // namespace VertexClustering
