#include "Views/DetailsText.h"

#include <cmath>
#include <cstdlib>

namespace DetailsText {

QString count(std::int64_t value, const QLocale& locale)
{
    return locale.toString(qlonglong(value));
}

QString decimal(double value, const QLocale& locale)
{
    return locale.toString(value, 'g', QLocale::FloatingPointShortest);
}

QString byteCount(std::int64_t bytes, const QLocale& locale)
{
    const bool french = locale.language() == QLocale::French;
    static const char* const frenchUnits[] = {"o", "ko", "Mo", "Go", "To", "Po", "Eo"};
    static const char* const englishUnits[] = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
    if (!french && std::llabs(bytes) == 1)
        return locale.toString(qlonglong(bytes)) + QStringLiteral(" byte");
    const char* const* units = french ? frenchUnits : englishUnits;
    if (std::llabs(bytes) < 1000)
        return locale.toString(qlonglong(bytes)) + QLatin1Char(' ') + QLatin1String(units[0]);

    double value = double(bytes);
    int unit = 0;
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
