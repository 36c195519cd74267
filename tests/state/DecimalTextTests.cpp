// Decimal text read as a number: the framework's reading, safe for exponents of any length.

#include "DecimalText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// NaN matches any NaN; everything else must match bit for bit, so 0.0 and -0.0 count as different,
// which is stricter than ==.
bool sameNumber (double a, double b)
{
    return (std::isnan (a) && std::isnan (b)) || std::memcmp (&a, &b, sizeof (a)) == 0;
}
} // namespace

TEST (DecimalText, ReadsWhatTheFrameworkReads)
{
    // Covers signs, leading spaces, trailing junk, a leading dot, a trailing dot, overflow,
    // underflow, exponents with many leading zeros, words, empty text and exponents cut short.
    // None of these exponents goes past an int, so the framework's own reading is the reference.
    const char* texts[] = {
        "0.5", "-3.5 dB", "  +2e3x", "1e-5", ".5", "5.", "-0", "0.1000000000000000055511151231257827",
        "12345678901234567890123", "1e000000000000000000005", "1E308", "1e309", "-1e-400", "2.5e999999999",
        "1e-999999999", "nan", "-inf", "INF", "", "abc", "e99999999999", "1e", "1e+", "1e-x", "7 e99999999999",
        "3e5e99999999999", "\xc3\xa9" "1e5",
    };
    for (const auto* text : texts)
    {
        const auto juceText = juce::String::fromUTF8 (text);
        // decimalTextValue must return exactly what the framework returns for each text, sign of
        // zero and NaN included.
        EXPECT_TRUE (sameNumber (keldane::decimalTextValue (juceText), juceText.getDoubleValue())) << text;
    }
}

TEST (DecimalText, LongExponentsSaturateInsteadOfWrapping)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* text;
        double value;
    };
    // The framework's int exponent wraps on these: 4294967297 to 1, 4294967296 to 0.
    const Case cases[] = {
        { "1e4294967297", inf },
        { "-1e4294967297", -inf },
        { "1e+4294967297 %", inf },
        { "1e-4294967297", 0.0 },
        { "5e-4294967296", 0.0 },
        { "-5E-4294967296", -0.0 },
        { "2.5e1000000000", inf },
        { "1e000000000004294967297", inf },
        { "51615E03010953467y(4", inf },
        { "0.5e99999999999999999999999999999999999999", inf },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (sameNumber (keldane::decimalTextValue (c.text), c.value)) << c.text << " read as " << keldane::decimalTextValue (c.text);
}
