#pragma once

#include <chrono>
#include <optional>

// A rough forecast of one print, at full precision (formatting belongs to the views).
struct PrintEstimate {
    double printedVolumeMM3 = 0; // plastic laid down
    double filamentLengthMM = 0;
    double grams = 0;
    std::chrono::duration<double> duration{0}; // seconds, with fractions
    std::optional<double> cost; // in the settings' currency; absent without a price

    double filamentLengthMeters() const { return filamentLengthMM / 1000; }
    double printedVolumeCM3() const { return printedVolumeMM3 / 1000; }

    friend bool operator==(const PrintEstimate&, const PrintEstimate&) = default;
};
