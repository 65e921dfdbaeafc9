/*
 * Checks the currency list, the currency of a locale and the translated names against a few known
 * codes.
 */
#include "Locale/Currencies.h"

#include <gtest/gtest.h>

TEST(Currencies, CommonCodesAreSortedUniqueAndLeaveHistoricOnesOut)
{
    const QStringList codes = Currencies::commonISOCurrencyCodes();
    // ASSERT stops here on a short list, because an empty one would pass the order and duplicate
    // checks below.
    ASSERT_GT(codes.size(), 100);
    EXPECT_TRUE(codes.contains(QStringLiteral("EUR")));
    EXPECT_TRUE(codes.contains(QStringLiteral("JPY")));
    EXPECT_FALSE(codes.contains(QStringLiteral("FRF"))); // the franc went with the euro
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    // adjacent_find sees only neighbouring twins, so this proves uniqueness only because the list
    // is sorted.
    EXPECT_EQ(std::adjacent_find(codes.begin(), codes.end()), codes.end());
}

TEST(Currencies, NamesAndLocaleCurrenciesComeFromTheLocaleData)
{
    const QLocale french(QLocale::French, QLocale::France);
    EXPECT_EQ(Currencies::currencyCode(french), QStringLiteral("EUR"));
    EXPECT_EQ(Currencies::currencyCode(QLocale(QLocale::Japanese, QLocale::Japan)), QStringLiteral("JPY"));
    EXPECT_EQ(Currencies::localizedName(QStringLiteral("EUR"), french), QStringLiteral("euro"));
    // A lower-case code is accepted and finds the same entry as USD would.
    EXPECT_EQ(Currencies::localizedName(QStringLiteral("usd"), french), QStringLiteral("dollar des États-Unis"));
    // No name: an unknown code, a malformed one, a non-ASCII one.
    for (const char* code : {"XQQ", "EU", "EURO", "", "É12"})
        EXPECT_TRUE(Currencies::localizedName(QString::fromUtf8(code), french).isEmpty()) << code;
}
