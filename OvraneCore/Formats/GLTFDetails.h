#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// What a glTF document says about itself (read by GLTFDetailsReader). Serves both the JSON
// form and the GLB container; `isBinary` tells them apart.
struct GLTFDetails {
    bool isBinary = false;
    std::optional<QString> version;
    std::optional<QString> generator;
    std::optional<QString> copyright;
    std::int64_t sceneCount = 0;
    std::int64_t nodeCount = 0;
    std::int64_t meshCount = 0;
    std::int64_t materialCount = 0;
    std::int64_t imageCount = 0;
    std::int64_t animationCount = 0;
    QStringList extensionsUsed;
    QStringList extensionsRequired;
    std::int64_t bufferByteCount = 0;

    bool operator==(const GLTFDetails&) const = default;
};
