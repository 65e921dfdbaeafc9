#include "ObjectPanel/ObjectPanelFormatting.h"

#include "Views/DetailsText.h"

#include <cmath>

namespace ObjectPanelFormatting {

namespace {

// 0 to 1 fraction digits: a whole number shows no decimal separator.
QString number(double value, const QLocale& locale)
{
    const double rounded = std::round(value * 10) / 10;
    if (rounded == std::round(rounded))
        return locale.toString(rounded, 'f', 0);
    return locale.toString(rounded, 'f', 1);
}

} // namespace

QString lengthText(double millimetres, const QLocale& locale) { return number(millimetres, locale) + QStringLiteral(" mm"); }

QString areaText(double squareMillimetres, const QLocale& locale)
{
    return number(squareMillimetres / 100, locale) + QStringLiteral(" cm\u00B2");
}

QString volumeText(double signedCubicMillimetres, const QLocale& locale)
{
    return number(std::abs(signedCubicMillimetres) / 1000, locale) + QStringLiteral(" cm\u00B3");
}

QString dimensionsText(double width, double depth, double height, const QLocale& locale)
{
    const QString times = QStringLiteral(" \u00D7 ");
    return lengthText(width, locale) + times + lengthText(depth, locale) + times + lengthText(height, locale);
}

QString countText(std::int64_t value, const QLocale& locale) { return DetailsText::count(value, locale); }

QString byteCountText(std::int64_t bytes, const QLocale& locale) { return DetailsText::byteCount(bytes, locale); }

QString dayText(const QDate& date, const QLocale& locale) { return locale.toString(date, QStringLiteral("d MMM yyyy")); }

QString dateText(const QDateTime& date, const QLocale& locale)
{
    const QDateTime local = date.toLocalTime();
    return dayText(local.date(), locale) + QLatin1Char(' ') + locale.toString(local.time(), QLocale::ShortFormat);
}

} // namespace ObjectPanelFormatting
