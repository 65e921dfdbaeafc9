#pragma once

#include "Concurrency/CancellationToken.h"
#include "Core/Result.h"
#include "Geometry/SceneLoadingError.h"
#include "Memory/LargeBuffer.h"
#include "ModelFiles/STLFileReport.h"
#include "SceneGraph/SceneNode.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// Reads STL files, binary and ASCII, without any importer. The vertex buffer both readings
// give is nine floats per triangle (x, y, z of its three corners), triangles in file order,
// no normals and no shared vertices.
//
// A binary file read leniently may hold any float bit patterns, infinities and NaNs among
// them: they are kept as read. The scene graph's bounding boxes and the mesh inspection skip
// non-finite corners, so such values never reach a box, an area or a volume.
namespace STLMeshReader {

// Page-aligned when large (see LargeBuffer::Allocator): the renderer can hand the bytes to
// the GPU as they are.
using Vertices = std::vector<float, LargeBuffer::Allocator<float>>;
using Reading = Result<std::optional<Vertices>, SceneLoadingError>;

// Binary STL: none when shorter than 84 bytes, when the declared count is 0, when the
// complete 50-byte records present number 0, or (requiresExactSize) when the size is not
// exactly 84 + 50 × count. tooLarge above 4,000,000 triangles, before anything is copied.
Reading binaryVertices(std::span<const std::byte> bytes, bool requiresExactSize,
                       const CancellationToken& cancellation = CancellationToken::none());

// ASCII STL: none unless the first 512 bytes are 7-bit and, trimmed and lower-cased, start
// with "solid", or when no facet has exactly three valid vertex lines before its "endfacet".
// Keywords are matched case-sensitively; lines end at line feeds; carriage returns separate
// tokens. tooLarge above 4,000,000 triangles.
// Large texts are cut after "endfacet" lines into parts of a few megabytes read in parallel;
// the result is the same as one pass's.
Reading asciiVertices(std::span<const std::byte> bytes, const CancellationToken& cancellation = CancellationToken::none());
// The same reading with parts of at least partBytes: small parts let tests and fuzzing reach
// the cuts with small texts.
Reading asciiVertices(std::span<const std::byte> bytes, std::size_t partBytes,
                      const CancellationToken& cancellation = CancellationToken::none());

// Strict binary, then ASCII, then lenient binary: the first that gives vertices. An error
// of one attempt ends the read. unreadable("STL") when none applies.
Result<std::pair<STLFileReport::Encoding, Vertices>, SceneLoadingError>
readVertices(std::span<const std::byte> bytes, const CancellationToken& cancellation = CancellationToken::none());

// A geometry over the vertex buffer itself (not copied): one vertex source of
// size / 12 vectors and one sequential triangle element (indices 0, 1, 2, … without bytes).
std::shared_ptr<SceneGeometry> makeGeometry(Vertices&& vertices);

// A new node holding the file's geometry. tooLarge (over 400 MiB, or over 4,000,000
// triangles), unreadable("STL"), or cancelled.
Result<std::shared_ptr<SceneNode>, SceneLoadingError> loadNode(const QString& path,
                                                               const CancellationToken& cancellation = CancellationToken::none());

// The file's encoding, header or solid name and full inspection (topology included).
Result<STLFileReport, SceneLoadingError> report(const QString& path,
                                                const CancellationToken& cancellation = CancellationToken::none());

// The text of a binary header (up to 80 bytes): the bytes before the first zero byte, control
// bytes and DEL removed, decoded as UTF-8 (ill-formed sequences replaced), trimmed; none when
// nothing is left.
std::optional<QString> headerText(std::span<const std::byte> header);

// The name after "solid" on the first line of an ASCII file, its words joined by single
// spaces; none when the first word is not "solid" (any case) or no word follows.
std::optional<QString> solidName(std::span<const std::byte> bytes);

} // namespace STLMeshReader
