/*
 * Derives the column count from a width, then shares that width among the columns to size a cell.
 */
#include "CatalogWindow/CatalogGridGeometry.h"

#include <algorithm>
#include <cmath>

namespace CatalogGridGeometry {

int columnCount(double width)
{
    // Written as a negation so that NaN also gives one column.
    if (!(width > 0))
        return 1;
    const double columns = std::trunc((width + spacing) / double(minimumColumnWidth + spacing));
    // Capped while still a double, because converting an out-of-range value to int is undefined.
    return std::max(1, int(std::min(columns, 1.0e6)));
}

QSize cellSize(int width)
{
    const int columns = columnCount(width);
    // Width 500 gives 3 columns: 500 − 32 = 468, so each is 156 wide and the cell 200 high.
    const int available = std::max(0, width - (columns - 1) * spacing);
    const int column = std::clamp(available / columns, minimumColumnWidth, maximumColumnWidth);
    return QSize(column, column + captionHeight);
}

} // namespace CatalogGridGeometry
