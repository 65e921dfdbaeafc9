// STL bytes of any shape: the three readings and the inspection of what they give must end in
// an error or a whole mesh, never a fault, and never a NaN measure; the same bytes read as a
// file (in blocks when their size is exact) give the same number of corners, and ASCII text
// read in parts gives the same corners as read in one pass; the file's report holds the
// inspection of its node.
#include "Geometry/MeshInspector.h"
#include "ModelFiles/STLMeshReader.h"

#include <QString>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The two inspections agree to the last bit (a NaN, were there one, included).
bool sameInspection(const MeshInspection& a, const MeshInspection& b)
{
    return a.triangleCount == b.triangleCount && sameBits(a.dimensions.width, b.dimensions.width)
        && sameBits(a.dimensions.depth, b.dimensions.depth) && sameBits(a.dimensions.height, b.dimensions.height)
        && sameBits(a.surfaceAreaMM2, b.surfaceAreaMM2) && sameBits(a.signedVolumeMM3, b.signedVolumeMM3)
        && sameBits(a.overhangAreaMM2, b.overhangAreaMM2) && a.topology == b.topology && a.parts == b.parts;
}

// The number of corners the file road reads from the bytes, or -1 when it refuses them.
std::int64_t cornersReadAsFile(const uint8_t* data, size_t size)
{
    const int fd = ::memfd_create("stl", MFD_CLOEXEC);
    if (fd < 0)
        return -2;
    std::int64_t corners = -2;
    if (::write(fd, data, size) == ssize_t(size)) {
        const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
        const auto node = STLMeshReader::loadNode(path);
        corners = node ? (*node)->geometry()->vertexSource()->readablePositionCount().value_or(0) : -1;
        // The report (read straight into the inspection when the size is exact) is the node's.
        const auto report = STLMeshReader::report(path);
        if (bool(report) != bool(node))
            __builtin_trap();
        if (node) {
            const auto inspection = MeshInspector::inspect(**node, MeshInspector::withTopology);
            if (!inspection || !sameInspection(report->inspection, *inspection))
                __builtin_trap();
        }
    }
    ::close(fd);
    return corners;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    auto read = STLMeshReader::readVertices(bytes);
    // ASCII read in small parts (cut after "endfacet" lines) gives exactly what one pass gives.
    const auto whole = STLMeshReader::asciiVertices(bytes, size + 1);
    const auto parts = STLMeshReader::asciiVertices(bytes, 1 + size % 61);
    if (bool(whole) != bool(parts)
        || (whole && (bool(whole.value()) != bool(parts.value())
                      || (whole.value() && (whole.value()->size() != parts.value()->size()
                                            || std::memcmp(whole.value()->data(), parts.value()->data(),
                                                           whole.value()->size() * sizeof(float)) != 0)))))
        __builtin_trap();
    const std::int64_t asFile = cornersReadAsFile(data, size);
    if (asFile != -2 && asFile != (read ? std::int64_t(read->second.size() / 3) : -1))
        __builtin_trap();
    if (!read)
        return 0;
    if (read->second.empty() || read->second.size() % 9 != 0)
        __builtin_trap();
    const auto node = SceneNode::make(STLMeshReader::makeGeometry(std::move(read->second)));
    const auto inspection = MeshInspector::inspect(*node, MeshInspector::withTopology);
    if (!inspection || std::isnan(inspection->surfaceAreaMM2) || std::isnan(inspection->signedVolumeMM3)
        || std::isnan(inspection->dimensions.width))
        __builtin_trap();
    (void)STLMeshReader::headerText(bytes.first(std::min<size_t>(size, 80)));
    (void)STLMeshReader::solidName(bytes);
    return 0;
}
