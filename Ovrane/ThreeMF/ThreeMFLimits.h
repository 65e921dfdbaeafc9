#pragma once

#include <cstdint>

// The bounds of one 3MF decoding run, so that no package can exhaust memory or time (nothing
// of a package is written to disk: its parts are inflated in memory).
// Every caller in the application uses the defaults; tests inject small ones.
struct ThreeMFLimits {
    // Sum of the uncompressed sizes the central directory declares, and bytes actually
    // inflated.
    std::uint64_t maxUncompressedBytes = 2'147'483'648; // 2 GiB
    // Central-directory entries.
    int maxEntryCount = 10'000;
    // Each model part, before it is parsed.
    std::uint64_t maxModelFileBytes = 536'870'912; // 512 MiB
    // Vertices and triangles parsed over all parts, and those of the placed output.
    std::int64_t maxVertexCount = 10'000'000;
    std::int64_t maxTriangleCount = 10'000'000;
    // Each slicer settings file read for the package details.
    std::uint64_t maxMetadataFileBytes = 16'777'216; // 16 MiB
    // Objects expanded while placing the build (components included): a component graph that
    // names the same object many times would otherwise expand exponentially without placing
    // anything the output budget could count. Also the most components and build items kept
    // while parsing all parts, each far larger in memory than its few bytes of text.
    std::int64_t maxPlacementCount = 1'000'000;
};
