#pragma once

#include <optional>

// What a classification knows of the model's mesh besides its picture, in millimetres: the
// box's three sides (any order), the enclosed volume and the surface area. Each is absent when
// the mesh was not measured.
struct ShapeMeasures {
    struct Box {
        double x = 0, y = 0, z = 0;
    };
    std::optional<Box> box;
    std::optional<double> volumeMM3;
    std::optional<double> surfaceAreaMM2;
};
