#pragma once

#include "Formats/ThreeMFDetailEntry.h"

#include <QString>

#include <vector>

// The facts of a 3MF main model part besides its geometry (ThreeMFModelReader).
struct ThreeMFModelInfo {
    QString unit = QStringLiteral("millimeter");
    int objectCount = 0;
    int buildItemCount = 0;
    std::vector<ThreeMFDetailEntry> metadata; // entries with a non-empty cleaned text

    bool operator==(const ThreeMFModelInfo&) const = default;
};
