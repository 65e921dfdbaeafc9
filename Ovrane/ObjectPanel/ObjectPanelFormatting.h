#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdint>

// Numbers, sizes and dates as the inspector writes them, in the given (by default the current)
// locale: measures with their abbreviated unit and 0 to 1 fraction digits, never converted to
// another unit.
namespace ObjectPanelFormatting {

// Millimetres as stored ("12,3 mm").
QString lengthText(double millimetres, const QLocale& locale = QLocale());
// Square millimetres shown as square centimetres ("25 cm²").
QString areaText(double squareMillimetres, const QLocale& locale = QLocale());
// A signed volume in cubic millimetres shown as its magnitude in cubic centimetres ("1,2 cm³").
QString volumeText(double signedCubicMillimetres, const QLocale& locale = QLocale());
// Width × depth × height, each with its unit.
QString dimensionsText(double width, double depth, double height, const QLocale& locale = QLocale());
// An integer with the locale's grouping.
QString countText(std::int64_t value, const QLocale& locale = QLocale());
// A file size as the file manager writes it.
QString byteCountText(std::int64_t bytes, const QLocale& locale = QLocale());
// An abbreviated date and a short time ("16 déc. 2026 14:37").
QString dateText(const QDateTime& date, const QLocale& locale = QLocale());
// A date alone, abbreviated.
QString dayText(const QDate& date, const QLocale& locale = QLocale());

} // namespace ObjectPanelFormatting
