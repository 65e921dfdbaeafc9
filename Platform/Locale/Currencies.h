#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

// The ISO 4217 currencies as the locale data of the system (ICU) knows them: the codes in
// common use and a currency's name in a language. Nothing here is a table of our own, so new
// currencies and names arrive with the system's locale data.
namespace Currencies {

// The codes in common use (neither historic nor deprecated), in alphabetical order.
QStringList commonISOCurrencyCodes();

// The currency of the locale's region ("EUR" for fr_FR); empty when the locale names no
// region or its region has no currency.
QString currencyCode(const QLocale& locale = QLocale());

// The currency's name in the locale's language ("euro", "dollar des États-Unis"); empty when
// the locale data has no name for that code (an unknown or malformed code).
QString localizedName(const QString& code, const QLocale& locale = QLocale());

} // namespace Currencies
