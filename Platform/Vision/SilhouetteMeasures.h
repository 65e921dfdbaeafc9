#pragma once

#include <QImage>

#include <optional>

// The shape of what a picture shows against a transparent background: the pixels whose alpha
// is above half make the silhouette.
struct SilhouetteMeasures {
    double fill = 0;         // silhouette pixels / pixels of its bounding rectangle (a square 1, a disc π/4)
    double aspect = 0;       // shorter / longer side of that rectangle, 0 to 1
    double elongation = 0;   // smaller / larger eigenvalue of the second central moments, 0 to 1
    double mirrorSymmetry = 0; // share of the silhouette that its mirror image about the vertical
                               // axis through the centroid covers, 0 to 1

    // None when no pixel is covered.
    static std::optional<SilhouetteMeasures> of(const QImage& image);
};
