#include "DecimalText.h"

#include <cstddef>
#include <string>

namespace keldane
{
double decimalTextValue (const juce::String& text)
{
    constexpr std::size_t maxExponentDigits = 9; // 999,999,999 fits an int, and so does the step to it

    const char* chars = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();

    // Copied only when an exponent is too long: bytes [0, copied) of the text are in bounded.
    std::string bounded;
    std::size_t copied = 0;

    for (std::size_t i = 0; i < size; ++i)
    {
        if (chars[i] != 'e' && chars[i] != 'E')
            continue;

        auto digits = i + 1;
        if (digits < size && (chars[digits] == '+' || chars[digits] == '-'))
            ++digits;
        while (digits < size && chars[digits] == '0')
            ++digits;

        auto end = digits;
        while (end < size && juce::CharacterFunctions::isDigit (chars[end]))
            ++end;

        if (end - digits > maxExponentDigits)
        {
            bounded.append (chars + copied, digits - copied);
            bounded.append (maxExponentDigits, '9');
            copied = end;
        }
        i = end - 1;
    }

    if (copied == 0)
        return text.getDoubleValue();

    bounded.append (chars + copied, size - copied);
    return juce::String::fromUTF8 (bounded.data(), static_cast<int> (bounded.size())).getDoubleValue();
}
} // namespace keldane
