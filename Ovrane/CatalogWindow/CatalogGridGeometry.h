#pragma once

#include <QSize>

// The grid's measures: adaptive columns between 140 and 200 pixels with 16-pixel gaps, the cell
// size a width gives, and the number of columns the arrow keys move by.
namespace CatalogGridGeometry {

inline constexpr int minimumColumnWidth = 140;
inline constexpr int maximumColumnWidth = 200;
inline constexpr int spacing = 16;
// The space under the tile: the name and the format lines with their gaps.
inline constexpr int captionHeight = 44;
// A list row's height.
inline constexpr int rowHeight = 48;

// max(1, ⌊(width + 16) / 156⌋): n columns of 140 pixels need 156·n − 16 pixels.
int columnCount(double width);
// The item size of a grid as wide as `width` (the viewport less its margins): the columns
// share the width left after the gaps, within 140 and 200 pixels each.
QSize cellSize(int width);

} // namespace CatalogGridGeometry
