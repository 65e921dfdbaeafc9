#pragma once

// A colour with red, green, blue and alpha between 0 and 1, in sRGB like the colours the user
// picks; the renderer converts to linear light where it shades.
struct SceneColor {
    float red = 1;
    float green = 1;
    float blue = 1;
    float alpha = 1;

    friend bool operator==(const SceneColor&, const SceneColor&) = default;
};
