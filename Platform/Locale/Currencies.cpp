/*
 * Asks ICU for currency codes and names and converts them between Qt strings and ICU's UTF-16
 * text. Each function starts with a fresh status, because ICU calls do nothing when handed one
 * that already failed. A failure comes back as an empty or shortened result, not as an error.
 */
#include "Locale/Currencies.h"

#include <unicode/ucurr.h>
#include <unicode/uenum.h>

#include <algorithm>
#include <array>

namespace {

// The locale identifier ICU reads ("fr_FR"); QLocale's name carries no script or variant here.
QByteArray icuLocale(const QLocale& locale)
{
    return locale.name().toLatin1();
}

// ICU takes codes as three UChars; anything else is not a code.
bool toCode(const QString& code, std::array<UChar, 4>& out)
{
    if (code.size() != 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        const QChar c = code.at(i);
        if (c.unicode() > 0x7f || !c.isLetter())
            return false;
        // Uppercasing lets "eur" stand for "EUR". The fourth slot holds the terminating zero that
        // ICU needs to find the end.
        out[std::size_t(i)] = UChar(c.toUpper().unicode());
    }
    out[3] = 0;
    return true;
}

} // namespace

namespace Currencies {

QStringList commonISOCurrencyCodes()
{
    QStringList codes;
    UErrorCode status = U_ZERO_ERROR;
    UEnumeration* all = ucurr_openISOCurrencies(UCURR_COMMON | UCURR_NON_DEPRECATED, &status);
    if (U_FAILURE(status) || !all)
        return codes;
    for (;;) {
        int32_t length = 0;
        const char* code = uenum_next(all, &length, &status);
        // A null code marks the end of the list. A failure midway also stops here and keeps the
        // codes read so far.
        if (U_FAILURE(status) || !code)
            break;
        codes.append(QString::fromLatin1(code, length));
    }
    uenum_close(all);
    // std::unique only drops equal neighbours, so the sort has to come first.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

QString currencyCode(const QLocale& locale)
{
    std::array<UChar, 4> buffer{};
    UErrorCode status = U_ZERO_ERROR;
    // The buffer has room for three letters and the terminating zero; another length is treated as
    // no currency.
    const int32_t length = ucurr_forLocale(icuLocale(locale).constData(), buffer.data(), int32_t(buffer.size()), &status);
    if (U_FAILURE(status) || length != 3)
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()), 3);
}

QString localizedName(const QString& code, const QLocale& locale)
{
    std::array<UChar, 4> currency{};
    if (!toCode(code, currency))
        return {};
    UErrorCode status = U_ZERO_ERROR;
    UBool isChoiceFormat = false;
    int32_t length = 0;
    const UChar* name = ucurr_getName(currency.data(), icuLocale(locale).constData(), UCURR_LONG_NAME, &isChoiceFormat,
                                      &length, &status);
    // Without a name ICU hands the code back with a warning: that is no name.
    if (U_FAILURE(status) || !name || status == U_USING_DEFAULT_WARNING)
        return {};
    // The text belongs to ICU, so it is copied into a QString.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(name), length);
    // A name that is just the code again counts as no name, even when only the case differs, as
    // with "eur" and "EUR".
    return text.compare(code, Qt::CaseInsensitive) == 0 ? QString() : text;
}

} // namespace Currencies
