/*
 * Measures the opaque pixels of a picture in two passes over its rows. The first marks them in a
 * mask and gathers their count, coordinate sums and bounding rectangle. The second needs the
 * centroid those sums give: it adds up the second moments and looks for each pixel's mirror image
 * in the mask. The ratios are formed at the end from both.
 */
#include "Vision/SilhouetteMeasures.h"

#include <algorithm>
#include <cmath>
#include <vector>

std::optional<SilhouetteMeasures> SilhouetteMeasures::of(const QImage& source)
{
    if (source.isNull())
        return std::nullopt;
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    std::vector<std::uint8_t> mask(std::size_t(width) * std::size_t(height));
    qint64 count = 0;
    double sumX = 0, sumY = 0;
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (qAlpha(line[x]) <= 127)
                continue;
            mask[std::size_t(y) * std::size_t(width) + std::size_t(x)] = 1;
            ++count;
            sumX += x;
            sumY += y;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (count == 0)
        return std::nullopt;
    const double cx = sumX / double(count);
    const double cy = sumY / double(count);
    double mu20 = 0, mu02 = 0, mu11 = 0;
    qint64 mirrored = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            if (!mask[std::size_t(y) * std::size_t(width) + std::size_t(x)])
                continue;
            const double dx = x - cx, dy = y - cy;
            mu20 += dx * dx;
            mu02 += dy * dy;
            mu11 += dx * dy;
            // The column as far from the centroid on the other side: columns 3 to 6 give cx 4.5,
            // so column 3 looks at column 6. Rounding finds a pixel when the centroid falls
            // between two.
            const long mx = std::lround(2 * cx - x);
            if (mx >= 0 && mx < width && mask[std::size_t(y) * std::size_t(width) + std::size_t(mx)])
                ++mirrored;
        }
    const int boxWidth = right - left + 1;
    const int boxHeight = bottom - top + 1;
    // The eigenvalues of the moment matrix are half + spread and half - spread.
    const double half = (mu20 + mu02) / 2;
    const double spread = std::sqrt((mu20 - mu02) * (mu20 - mu02) / 4 + mu11 * mu11);
    SilhouetteMeasures measures;
    measures.fill = double(count) / (double(boxWidth) * double(boxHeight));
    measures.aspect = double(std::min(boxWidth, boxHeight)) / double(std::max(boxWidth, boxHeight));
    // A single pixel has no spread at all; it counts as round instead of dividing 0 by 0.
    measures.elongation = half + spread > 0 ? (half - spread) / (half + spread) : 1;
    measures.mirrorSymmetry = double(mirrored) / double(count);
    return measures;
}
