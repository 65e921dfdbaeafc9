#include "Settings/PrintingMeasure.h"

#include <cmath>

namespace PrintingMeasure {

double atLeast(double value, double minimum)
{
    // NaN compares false with everything, so it takes the minimum too.
    return value >= minimum ? value : minimum;
}

std::optional<double> valueToStore(const QString& text, double minimum, const QLocale& locale)
{
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    if (!ok) {
        // "nan" is no number in any locale, yet a NaN typed in stores the minimum.
        if (text.trimmed().compare(QLatin1String("nan"), Qt::CaseInsensitive) == 0)
            return minimum;
        return std::nullopt;
    }
    if (std::isinf(value))
        return std::nullopt;
    return atLeast(value, minimum);
}

std::optional<qint64> wallLoopsToStore(const QString& text, const QLocale& locale)
{
    bool ok = false;
    const qlonglong value = locale.toLongLong(text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return std::max<qint64>(value, 1);
}

QString text(double value, const QLocale& locale)
{
    QString shown = locale.toString(value, 'f', 2);
    const QString point = locale.decimalPoint();
    if (shown.contains(point)) {
        while (shown.endsWith(QLatin1Char('0')))
            shown.chop(1);
        if (shown.endsWith(point))
            shown.chop(point.size());
    }
    return shown;
}

} // namespace PrintingMeasure
