#pragma once

#include <charconv>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

// Numbers in file formats, read and written the same way whatever the user's locale: a dot
// is always the decimal separator and nothing groups digits. Built on std::from_chars and
// std::to_chars, which never consult the C locale.
namespace NumberText {

// Reads a floating-point number at the start of text: an optional sign ('+' or '-'), then
// digits with an optional fraction and exponent, or "inf"/"infinity"/"nan" in any case.
// Returns the number of characters read, 0 when text does not start with a number.
std::size_t parseDouble(std::string_view text, double& value);
std::size_t parseFloat(std::string_view text, float& value);

// The whole text must be one number (no spaces around it).
std::optional<double> toDouble(std::string_view text);
std::optional<float> toFloat(std::string_view text);

// Integers: an optional sign, then decimal digits; the whole text, no overflow.
template <class Int>
std::optional<Int> toInteger(std::string_view text)
{
    static_assert(std::is_integral_v<Int>);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || (text.front() == '-' && std::is_unsigned_v<Int>))
        return std::nullopt;
    Int value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The shortest text that reads back to the same value ("0.1", "1e+20", "-0").
std::string shortest(double value);
std::string shortest(float value);
// Fixed notation with the given number of decimals ("3.140").
std::string fixed(double value, int decimals);
// Appends to out without allocating when out has room; returns the number of characters.
std::size_t appendShortest(std::string& out, float value);
std::size_t appendFixed(std::string& out, double value, int decimals);

// The shortest digits that read back as the same float, laid out as a description: fixed
// notation with at least one decimal ("1.0", "0.5", "0.0001", "16777216.0") when the magnitude
// is at most 2^24 and the first significant digit is not below the fourth decimal place, else
// exponent notation with at least two exponent digits ("1e-05", "1.5e+20"); "0.0", "-0.0",
// "inf", "-inf", "nan". writeDescription writes at most maxDescriptionLength characters at out
// and returns the end.
inline constexpr std::size_t maxDescriptionLength = 24;
char* writeDescription(char* out, float value);
std::size_t appendDescription(std::string& out, float value);

} // namespace NumberText
