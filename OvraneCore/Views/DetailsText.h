#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>

// Numbers as the detail views show them, in the given (by default the current) locale.
namespace DetailsText {

// An integer with the locale's grouping separator ("1 234 567").
QString count(std::int64_t value, const QLocale& locale = QLocale());
// A floating-point number in the locale's shortest form ("0,0254").
QString decimal(double value, const QLocale& locale = QLocale());
// A file size in decimal units (1 kB = 1000 bytes): no decimals up to kilobytes, one for
// megabytes, two beyond, trailing zeros dropped. French units under a French locale
// ("1,5 Mo"), else English ("1.5 MB").
QString byteCount(std::int64_t bytes, const QLocale& locale = QLocale());

} // namespace DetailsText
