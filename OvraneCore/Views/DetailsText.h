#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdint>

// Numbers, sizes and dates as the detail views show them, in the given (by default the current)
// locale.
namespace DetailsText {

// An integer with the locale's grouping separator ("1 234 567").
QString count(std::int64_t value, const QLocale& locale = QLocale());
// A floating-point number in the locale's shortest form ("0,0254").
QString decimal(double value, const QLocale& locale = QLocale());
// A file size in decimal units (1 kB = 1000 bytes): no decimals up to kilobytes, one for
// megabytes, two beyond, trailing zeros dropped. French units under a French locale
// ("1,5 Mo"), else English ("1.5 MB").
QString byteCount(std::int64_t bytes, const QLocale& locale = QLocale());

// A date with its month abbreviated ("16 déc. 2026"): the day of this computer's time zone
// (a date kept in UTC shows the local day).
QString day(const QDateTime& date, const QLocale& locale = QLocale());
QString day(const QDate& date, const QLocale& locale = QLocale());
// The same followed by the local time, short ("16 déc. 2026 14:37").
QString dayAndTime(const QDateTime& date, const QLocale& locale = QLocale());

// Measures of a mesh, with the unit's symbol. From 1 unit up, 0 to 1 fraction digits ("12,3 mm",
// "25 cm²"); a small value keeps two significant digits, so it never reads as 0: a length
// below 1 mm in millimetres ("0,25 mm"), an area below 1 cm² in mm² ("50 mm²", "0,36 mm²"),
// a volume below 1 cm³ in mm³. Zero reads "0 mm", "0 cm²", "0 cm³". A volume is shown
// without its sign.
QString length(double millimetres, const QLocale& locale = QLocale());
QString area(double squareMillimetres, const QLocale& locale = QLocale());
QString volume(double signedCubicMillimetres, const QLocale& locale = QLocale());

} // namespace DetailsText
