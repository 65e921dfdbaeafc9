/*
 * Forwards each value with its locale to DetailsText, which writes the text; the dimensions alone
 * are assembled here, from three lengths.
 */
#include "ObjectPanel/ObjectPanelFormatting.h"

#include "Views/DetailsText.h"

namespace ObjectPanelFormatting {

QString lengthText(double millimetres, const QLocale& locale) { return DetailsText::length(millimetres, locale); }

QString areaText(double squareMillimetres, const QLocale& locale) { return DetailsText::area(squareMillimetres, locale); }

QString volumeText(double signedCubicMillimetres, const QLocale& locale)
{
    // The sign is passed on unchanged: callers may give a negative volume, and no magnitude is
    // taken at this level.
    return DetailsText::volume(signedCubicMillimetres, locale);
}

QString dimensionsText(double width, double depth, double height, const QLocale& locale)
{
    const QString times = QStringLiteral(" \u00D7 ");
    // Built on lengthText(), so each side carries its own unit and follows the same rounding as a
    // length shown alone.
    return lengthText(width, locale) + times + lengthText(depth, locale) + times + lengthText(height, locale);
}

QString countText(std::int64_t value, const QLocale& locale) { return DetailsText::count(value, locale); }

QString byteCountText(std::int64_t bytes, const QLocale& locale) { return DetailsText::byteCount(bytes, locale); }

QString dayText(const QDate& date, const QLocale& locale) { return DetailsText::day(date, locale); }

QString dateText(const QDateTime& date, const QLocale& locale) { return DetailsText::dayAndTime(date, locale); }

} // namespace ObjectPanelFormatting
