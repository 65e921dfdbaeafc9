/*
 * Turns text into float or double values and back through std::from_chars and std::to_chars, so
 * the user's locale plays no part. Reading takes a number from the start of a text and returns how
 * many characters it used, 0 meaning none; a short exact path is tried first and the library
 * handles what that path declines. The optional-returning forms accept a text only when the number
 * fills it. Writing appends to a string or fills a caller's buffer, and no state is kept between
 * calls.
 */
#include "Text/NumberText.h"

#include <array>
#include <cstdint>
#include <type_traits>
#include <cmath>
#include <limits>

namespace NumberText {

namespace {

// A prefix test: text may go on after the word, so "INF;" matches "inf". Only ASCII capitals in
// text are folded, so lowerWord must already be in lower case.
bool equalsIgnoringCase(std::string_view text, std::string_view lowerWord)
{
    if (text.size() < lowerWord.size())
        return false;
    for (std::size_t i = 0; i < lowerWord.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerWord[i])
            return false;
    }
    return true;
}

// The plain decimals most files hold ("-12.5", "1.234500e+02"), read without from_chars when
// the result is exact by construction: digits that make an integer the type holds exactly,
// scaled by a power of ten it holds exactly, in one correctly rounded operation, which gives
// the same value as from_chars. Returns the characters read, or 0 to leave the text to
// from_chars (any other shape, more digits, a larger exponent).
template <class Real>
std::size_t parsePlainDecimal(std::string_view text, Real& value)
{
    // Integers up to 2^24 (float) or 2^53 (double), powers of ten up to 10^10 or 10^22.
    constexpr std::uint64_t exactInteger = std::uint64_t(1) << std::numeric_limits<Real>::digits;
    constexpr int exactPower = std::is_same_v<Real, float> ? 10 : 22;
    // With Real = float the entries above 1e10 are not exact; the check of scale against
    // exactPower keeps them from being used.
    static constexpr Real powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p < end && *p == '-';
    p += p < end && (*p == '-' || *p == '+');
    std::uint64_t digits = 0;
    int digitCount = 0, scale = 0;
    const char* first = p;
    // The unsigned cast makes characters below '0' wrap to large values, so one comparison tests
    // both ends of the digit range.
    for (; p < end && unsigned(*p - '0') < 10; ++p, ++digitCount)
        digits = digits * 10 + unsigned(*p - '0');
    if (p == first)
        return 0;
    if (p < end && *p == '.') {
        first = ++p;
        for (; p < end && unsigned(*p - '0') < 10; ++p, ++digitCount, --scale)
            digits = digits * 10 + unsigned(*p - '0');
        if (p == first)
            return 0; // "1." : from_chars decides
    }
    // Eighteen digits always fit in 64 bits, so a sum that wrapped around has a higher count and
    // is refused here. Leading and trailing zeros count as digits too.
    if (digitCount > 18 || digits > exactInteger)
        return 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        const bool negativeExponent = q < end && *q == '-';
        q += q < end && (*q == '-' || *q == '+');
        int exponent = 0;
        first = q;
        // Stopping after four digits keeps the exponent at 9999 or less, so the int cannot
        // overflow; a fifth digit gives the text up.
        for (; q < end && unsigned(*q - '0') < 10 && q - first < 4; ++q)
            exponent = exponent * 10 + (*q - '0');
        if (q == first || (q < end && unsigned(*q - '0') < 10))
            return 0;
        // For "1.234500e+02" digits is 1234500 and scale goes from -6 to -4, so the result is
        // 1234500 / 10^4 = 123.45.
        scale += negativeExponent ? -exponent : exponent;
        p = q;
    }
    if (scale < -exactPower || scale > exactPower)
        return 0;
    Real result = Real(digits);
    // Negative scales divide because 10^-n has no exact binary form; multiplying by it would round
    // twice.
    result = scale < 0 ? result / powers[-scale] : result * powers[scale];
    value = negative ? -result : result;
    return std::size_t(p - text.data());
}

// Returns 0 and leaves value untouched when no number starts the text. Trailing characters are not
// an error: "1.5mm" returns 3.
template <class Real>
std::size_t parseReal(std::string_view text, Real& value)
{
    if (const std::size_t read = parsePlainDecimal(text, value))
        return read;
    std::size_t start = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        start = 1;
    }
    const std::string_view rest = text.substr(start);
    // from_chars refuses a leading '+', and its handling of inf/nan spellings is kept
    // explicit here so the accepted set does not depend on the library version.
    const bool numeral = !rest.empty() && ((rest[0] >= '0' && rest[0] <= '9') || rest[0] == '.');
    if (!numeral && (equalsIgnoringCase(rest, "infinity") || equalsIgnoringCase(rest, "inf"))) {
        value = negative ? -std::numeric_limits<Real>::infinity() : std::numeric_limits<Real>::infinity();
        // "inf" also matches the start of "infinity", so the longer word is tested first to count
        // all 8 letters.
        return start + (equalsIgnoringCase(rest, "infinity") ? 8 : 3);
    }
    if (!numeral && equalsIgnoringCase(rest, "nan")) {
        value = std::numeric_limits<Real>::quiet_NaN();
        return start + 3;
    }
    if (!numeral)
        return 0;
    Real parsed{};
    const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), parsed, std::chars_format::general);
    const char* const end = result.ptr;
    const std::errc error = result.ec;
    if (error == std::errc::invalid_argument)
        return 0;
    if (error == std::errc::result_out_of_range) {
        // Out of range: like strtod, overflow gives infinity and underflow zero.
        const bool tiny = [&] {
            for (const char* p = rest.data(); p < end; ++p)
                if (*p == 'e' || *p == 'E')
                    return p + 1 < end && p[1] == '-';
            return false;
        }();
        parsed = tiny ? Real(0) : std::numeric_limits<Real>::infinity();
    }
    // The sign was cut off before from_chars, so it is put back here; "-0" becomes negative zero.
    value = negative ? -parsed : parsed;
    return start + static_cast<std::size_t>(end - rest.data());
}

template <class Real>
std::optional<Real> toReal(std::string_view text)
{
    Real value{};
    const std::size_t used = parseReal(text, value);
    // A partial read fails as well: "12 " uses 2 of 3 characters and gives nullopt.
    if (used == 0 || used != text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::size_t parseDouble(std::string_view text, double& value) { return parseReal(text, value); }
std::size_t parseFloat(std::string_view text, float& value) { return parseReal(text, value); }
std::optional<double> toDouble(std::string_view text) { return toReal<double>(text); }
std::optional<float> toFloat(std::string_view text) { return toReal<float>(text); }

std::string shortest(double value)
{
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::string shortest(float value)
{
    std::string out;
    appendShortest(out, value);
    return out;
}

std::string fixed(double value, int decimals)
{
    std::string out;
    appendFixed(out, value, decimals);
    return out;
}

std::size_t appendShortest(std::string& out, float value)
{
    std::array<char, 48> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    const auto length = static_cast<std::size_t>(result.ptr - buffer.data());
    out.append(buffer.data(), length);
    return length;
}

std::size_t appendFixed(std::string& out, double value, int decimals)
{
    // The largest double has 309 digits before the point, which with sign and point leaves room
    // for 89 decimals. If the text does not fit, nothing is appended and 0 is returned, so fixed()
    // gives an empty string.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return 0;
    const auto length = static_cast<std::size_t>(result.ptr - buffer.data());
    out.append(buffer.data(), length);
    return length;
}

// Writes without a bounds check or a terminating null and returns the end of the text; the caller
// must provide enough room.
char* writeDescription(char* out, float value)
{
    const auto put = [&out](std::string_view text) {
        for (char c : text)
            *out++ = c;
        return out;
    };
    // Tested before the sign, so a NaN with its sign bit set is still "nan", while "-inf" and
    // "-0.0" keep theirs.
    if (std::isnan(value))
        return put("nan");
    if (std::signbit(value))
        *out++ = '-';
    if (std::isinf(value))
        return put("inf");
    if (value == 0)
        return put("0.0");
    const float magnitude = std::fabs(value);
    char scientific[32];
    const auto result = std::to_chars(scientific, scientific + sizeof scientific, magnitude, std::chars_format::scientific);
    // "d.ddde±XX": the significant digits, then the exponent.
    char digits[16];
    int count = 0;
    const char* p = scientific;
    for (; p < result.ptr && *p != 'e'; ++p)
        if (*p != '.' && count < 16)
            digits[count++] = *p;
    int exponent = 0;
    // from_chars accepts '-' but not '+', so a plus is skipped along with the 'e'.
    std::from_chars(p + (p[1] == '+' ? 2 : 1), result.ptr, exponent);
    // Plain notation covers 0.0001 up to 16777216 (2^24); beyond that 2e7 is written "2e+07".
    if (magnitude <= 16777216.0f && exponent >= -4) {
        if (exponent >= 0) {
            // Places beyond the significant digits are filled with zeros: 100 has the single digit
            // "1" and exponent 2, giving "100" and then ".0".
            for (int i = 0; i <= exponent; ++i)
                *out++ = i < count ? digits[i] : '0';
            *out++ = '.';
            if (count > exponent + 1)
                for (int i = exponent + 1; i < count; ++i)
                    *out++ = digits[i];
            else
                *out++ = '0';
        } else {
            *out++ = '0';
            *out++ = '.';
            // For 0.00012 the exponent is -4, so three zeros come before the digits "12".
            for (int i = 0; i < -exponent - 1; ++i)
                *out++ = '0';
            for (int i = 0; i < count; ++i)
                *out++ = digits[i];
        }
        return out;
    }
    *out++ = digits[0];
    if (count > 1) {
        *out++ = '.';
        for (int i = 1; i < count; ++i)
            *out++ = digits[i];
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    const int absolute = exponent < 0 ? -exponent : exponent;
    // Pads the exponent to two digits.
    if (absolute < 10)
        *out++ = '0';
    return std::to_chars(out, out + 4, absolute).ptr;
}

std::size_t appendDescription(std::string& out, float value)
{
    char buffer[maxDescriptionLength];
    const char* end = writeDescription(buffer, value);
    out.append(buffer, std::size_t(end - buffer));
    return std::size_t(end - buffer);
}

} // namespace NumberText
