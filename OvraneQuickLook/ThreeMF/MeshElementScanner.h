#pragma once

#include <cstddef>
#include <string_view>

namespace OvraneQuickLook {

class ThreeMFXMLDelegate;

// The fast road through a model's <vertices> and <triangles> lists, which hold nearly all of
// its bytes: the plain elements are read straight from the UTF-8 bytes, and the XML reader
// takes up again at the first thing the scanner does not read exactly as the reader would.
namespace MeshElementScanner {

enum class List { vertices, triangles };

// The end of the list's start tag that begins at `from` or later (just after its '>'), or the
// document's size when there is none.
size_t nextListStart(std::string_view document, size_t from);

struct Result {
    size_t offset = 0; // where the XML reader goes on
    bool stopped = false; // the delegate asked to stop (budget or cancellation)
};

// Reads, from `offset` on, a run of <vertex x="" y="" z=""/> (or <triangle v1="" v2="" v3=""/>)
// elements with blanks between and hands each to the delegate. It stops before anything else —
// an end tag, a comment, another element, an entity, an element written in any other way — so
// that the reader sees exactly the document it would have seen, less the elements read here.
Result scan(std::string_view document, size_t offset, List list, ThreeMFXMLDelegate& delegate);

} // namespace MeshElementScanner

} // namespace OvraneQuickLook
