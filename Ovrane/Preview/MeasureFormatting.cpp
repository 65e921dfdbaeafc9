/*
 * Both public functions format through number(), which uses the default locale and trims the text,
 * and then append their unit.
 */
#include "Preview/MeasureFormatting.h"

#include <QLocale>

namespace MeasureFormatting {

namespace {

QString number(double value, int digits)
{
    const QLocale locale;
    QString text = locale.toString(value, 'f', digits);
    const QString point = locale.decimalPoint();
    // Text without a decimal point is left alone: 12.50 becomes 12.5 and 12.00 becomes 12, but 100
    // with no fraction digits stays 100.
    if (digits > 0 && text.contains(point)) {
        while (text.endsWith(locale.zeroDigit()))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

} // namespace

QString millimetres(double value, int maximumFractionDigits)
{
    return number(value, maximumFractionDigits) + QStringLiteral(" mm");
}

QString degrees(double value, int maximumFractionDigits)
{
    return number(value, maximumFractionDigits) + QStringLiteral("°");
}

} // namespace MeasureFormatting
