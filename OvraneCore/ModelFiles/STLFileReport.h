#pragma once

#include "Geometry/MeshInspection.h"

#include <QString>

#include <optional>

// What an STL file says about itself: its encoding, the text of its binary header or the name
// after "solid" of an ASCII file, and the full inspection of its triangles.
struct STLFileReport {
    enum class Encoding { binary, ascii };

    std::optional<QString> header;    // binary files only
    std::optional<QString> solidName; // ASCII files only
    Encoding encoding = Encoding::binary;
    MeshInspection inspection;

    // "binary" / "ascii"
    static QString rawValue(Encoding encoding);
    // "Binaire" (translated) / "ASCII" (in every language)
    static QString title(Encoding encoding);

    friend bool operator==(const STLFileReport&, const STLFileReport&) = default;
};
