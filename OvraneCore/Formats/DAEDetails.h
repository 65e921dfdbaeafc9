#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// What a COLLADA file says about itself (found by DAEDetailsReader's literal searches).
struct DAEDetails {
    std::optional<QString> version;
    std::optional<QString> unitName;
    std::optional<double> unitMeters;
    std::optional<QString> upAxis;
    std::optional<QString> authoringTool;
    std::optional<QString> author;
    std::optional<QString> created; // as written, not read as a date
    std::int64_t geometryCount = 0;
    std::int64_t materialCount = 0;
    std::int64_t imageCount = 0;
    std::int64_t animationCount = 0;

    bool operator==(const DAEDetails&) const = default;
};
