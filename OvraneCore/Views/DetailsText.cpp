/*
 * Formats numbers, sizes and dates as text for a given locale, without keeping any state. Lengths,
 * areas and volumes share measure(), which chooses the number of decimals; areas and volumes first
 * pass through measureIn(), which chooses the unit. File sizes follow their own scale in
 * byteCount(), and date-times are converted to local time before being split into day and time.
 */
#include "Views/DetailsText.h"

#include <cmath>
#include <cstdlib>

namespace {

// Zeros are removed only after a decimal separator: "12.0" becomes "12", but "100" stays whole.
QString withoutTrailingZeros(QString number, const QLocale& locale)
{
    const QString point = locale.decimalPoint();
    if (number.contains(point)) {
        while (number.endsWith(locale.zeroDigit()))
            number.chop(1);
        if (number.endsWith(point))
            number.chop(point.size());
    }
    return number;
}

// 0 to 1 fraction digits from 1 up; two significant digits below.
QString measure(double value, const QLocale& locale)
{
    const double magnitude = std::fabs(value);
    // Zero has no usable logarithm for the digit count below, and infinities and NaN have no
    // digits to show, so they all read 0.
    if (magnitude == 0 || !std::isfinite(magnitude))
        return locale.toString(0);
    // The test uses the rounded value, so that 0.96 reads "1" while 0.94, which rounds to 0.9,
    // goes on to the two-digit case.
    if (std::round(magnitude * 10) / 10 >= 1)
        return withoutTrailingZeros(locale.toString(value, 'f', 1), locale);
    // Counts the decimals needed to reach the second significant digit: 0.0254 has a logarithm of
    // about -1.6, floored to -2, which gives 3 decimals and "0.025".
    const int digits = 1 - int(std::floor(std::log10(magnitude)));
    return withoutTrailingZeros(locale.toString(value, 'f', digits), locale);
}

// The large unit from 1 of it up, else the small one (`ratio` small units to a large one).
QString measureIn(double small, double ratio, const QString& smallUnit, const QString& largeUnit, const QLocale& locale)
{
    const double large = small / ratio;
    // The same rounding as in measure() decides the unit: 96 mm² are 0.96 cm² and read "1 cm²",
    // while 94 mm² stay in mm². Zero is sent to the large unit explicitly, as it would otherwise
    // fail the test.
    if (large == 0 || std::round(std::fabs(large) * 10) / 10 >= 1)
        return measure(large, locale) + QLatin1Char(' ') + largeUnit;
    return measure(small, locale) + QLatin1Char(' ') + smallUnit;
}

} // namespace

namespace DetailsText {

QString length(double millimetres, const QLocale& locale)
{
    return measure(millimetres, locale) + QStringLiteral(" mm");
}

QString area(double squareMillimetres, const QLocale& locale)
{
    return measureIn(squareMillimetres, 100, QStringLiteral("mm\u00B2"), QStringLiteral("cm\u00B2"), locale);
}

QString volume(double signedCubicMillimetres, const QLocale& locale)
{
    return measureIn(std::fabs(signedCubicMillimetres), 1000, QStringLiteral("mm\u00B3"), QStringLiteral("cm\u00B3"), locale);
}

QString day(const QDate& date, const QLocale& locale)
{
    return locale.toString(date, QStringLiteral("d MMM yyyy"));
}

QString day(const QDateTime& date, const QLocale& locale)
{
    // The conversion must come before date(): 23:30 UTC already belongs to the next day in a zone
    // two hours ahead.
    return day(date.toLocalTime().date(), locale);
}

QString dayAndTime(const QDateTime& date, const QLocale& locale)
{
    const QDateTime local = date.toLocalTime();
    return day(local.date(), locale) + QLatin1Char(' ') + locale.toString(local.time(), QLocale::ShortFormat);
}

QString count(std::int64_t value, const QLocale& locale)
{
    return locale.toString(qlonglong(value));
}

QString decimal(double value, const QLocale& locale)
{
    // Gives the fewest digits that read back as the same double, so 0.0254 shows no binary
    // rounding noise.
    return locale.toString(value, 'g', QLocale::FloatingPointShortest);
}

QString byteCount(std::int64_t bytes, const QLocale& locale)
{
    const bool french = locale.language() == QLocale::French;
    static const char* const frenchUnits[] = {"o", "ko", "Mo", "Go", "To", "Po", "Eo"};
    static const char* const englishUnits[] = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
    // Only English has a singular here: 1 gives "1 byte", 0 gives "0 bytes".
    if (!french && std::llabs(bytes) == 1)
        return locale.toString(qlonglong(bytes)) + QStringLiteral(" byte");
    const char* const* units = french ? frenchUnits : englishUnits;
    if (std::llabs(bytes) < 1000)
        return locale.toString(qlonglong(bytes)) + QLatin1Char(' ') + QLatin1String(units[0]);

    double value = double(bytes);
    int unit = 0;
    // Both tables have seven entries, so the unit index must stop at 6.
    while (std::fabs(value) >= 1000 && unit < 6) {
        value /= 1000;
        ++unit;
    }
    const auto decimalsFor = [](int u) { return u <= 1 ? 0 : u == 2 ? 1 : 2; };
    // Rounding may carry into the next unit (999,999 bytes are 1 MB, not 1000 kB).
    const double scale = std::pow(10.0, decimalsFor(unit));
    if (std::fabs(std::round(value * scale) / scale) >= 1000 && unit < 6) {
        value /= 1000;
        ++unit;
    }
    // The decimals are looked up again because the carry may have changed the unit: 999,990,000
    // bytes are 999.99 MB, which would round to 1000.0, so they become 0.99999 GB and print as "1
    // GB".
    QString number = locale.toString(value, 'f', decimalsFor(unit));
    const QString point = locale.decimalPoint();
    if (number.contains(point)) {
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(point))
            number.chop(point.size());
    }
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

} // namespace DetailsText
