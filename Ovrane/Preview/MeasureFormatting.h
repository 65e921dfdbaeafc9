#pragma once

#include <QString>

// Measured values as the preview shows them: the number in the current locale's format with
// at most the given fraction digits (trailing zeros dropped), and the abbreviated unit. The
// value is shown as measured: no conversion to another unit.
namespace MeasureFormatting {

QString millimetres(double value, int maximumFractionDigits = 2);
QString degrees(double value, int maximumFractionDigits = 1);

} // namespace MeasureFormatting
