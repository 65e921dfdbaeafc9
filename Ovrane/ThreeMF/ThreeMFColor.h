#pragma once

// A base-material colour, each component in 0...1. Colours come from 8-bit hexadecimal
// components, so equal components compare equal exactly (0 and -0 alike).
struct ThreeMFColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    friend bool operator==(const ThreeMFColor& a, const ThreeMFColor& b)
    {
        return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
    }
};
