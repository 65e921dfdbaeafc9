/*
 * Answers questions about a PLY header by finding the first element of a given name and reading
 * its count or properties. Nothing is cached, so the answers follow later changes to `elements`.
 */
#include "Formats/PLYDetails.h"

#include <algorithm>

namespace {

// Compares names case-sensitively. The pointer leads into the vector, so it holds only while the
// vector is unchanged; null means no such element.
const PLYDetails::Element* firstElement(const std::vector<PLYDetails::Element>& elements, const char* name)
{
    const auto it = std::find_if(elements.begin(), elements.end(),
                                 [name](const PLYDetails::Element& element) { return element.name == QLatin1String(name); });
    return it == elements.end() ? nullptr : &*it;
}

} // namespace

std::optional<std::int64_t> PLYDetails::vertexCount() const
{
    const Element* vertex = firstElement(elements, "vertex");
    // A vertex element declared with count 0 gives 0, not none.
    return vertex ? std::optional(vertex->count) : std::nullopt;
}

std::optional<std::int64_t> PLYDetails::faceCount() const
{
    const Element* face = firstElement(elements, "face");
    return face ? std::optional(face->count) : std::nullopt;
}

bool PLYDetails::hasVertexColors() const
{
    // One of these names is enough; a full set is not required.
    return vertexHasAnyProperty({"red", "green", "blue", "alpha"});
}

bool PLYDetails::hasVertexNormals() const
{
    return vertexHasAnyProperty({"nx", "ny", "nz"});
}

bool PLYDetails::vertexHasAnyProperty(std::initializer_list<const char*> names) const
{
    const Element* vertex = firstElement(elements, "vertex");
    if (!vertex)
        return false;
    return std::any_of(names.begin(), names.end(),
                       [vertex](const char* name) { return vertex->properties.contains(QLatin1String(name)); });
}
