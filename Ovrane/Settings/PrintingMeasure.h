#pragma once

#include <QLocale>
#include <QString>

#include <optional>

// The numeric rows of the printer and spool forms: a number typed in the user's locale, shown
// with at most two fraction digits, and stored no lower than the row's minimum. Text that is
// not a number, and numbers that are not finite, are not stored at all; a number below the
// minimum (negative, zero, NaN) stores the minimum.
namespace PrintingMeasure {

// The value to store for a typed text; none when nothing is to be stored.
std::optional<double> valueToStore(const QString& text, double minimum, const QLocale& locale = QLocale());
// The value to store for a number: itself when at least the minimum, else the minimum.
double atLeast(double value, double minimum);
// The wall count to store: the larger of the typed whole number and 1; none for other text.
std::optional<qint64> wallLoopsToStore(const QString& text, const QLocale& locale = QLocale());
// The number as the field shows it: 0 to 2 fraction digits, the locale's separators.
QString text(double value, const QLocale& locale = QLocale());

} // namespace PrintingMeasure
