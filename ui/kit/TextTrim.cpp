/*
 * Shortens text by cutting its middle: middleTrim tries keepEnds forms from longest to shortest,
 * measures each with textWidth and returns the first that fits.
 */
#include "ui/kit/TextTrim.h"

#include "ui/kit/TextWidth.h"

namespace keldane::text
{
const juce::String& ellipsis()
{
    static const juce::String e = juce::String::charToString ((juce::juce_wchar) 0x2026);
    return e;
}

juce::String keepEnds (const juce::String& text, int n)
{
    const int length = text.length();
    // Odd n favours the head: n = 5 keeps 3 leading and 2 trailing characters.
    const auto head = text.substring (0, (n + 1) / 2).trimEnd();
    const auto tail = text.substring (length - n / 2).trimStart();
    return head + ellipsis() + tail;
}

juce::String middleTrim (const juce::String& text, const juce::Font& font, float maxWidth)
{
    if (textWidth (font, text) <= maxWidth)
        return text;
    // n = 0 is never tried; the bare ellipsis below is the last resort.
    for (int n = text.length() - 1; n >= 1; --n)
        if (auto candidate = keepEnds (text, n); textWidth (font, candidate) <= maxWidth)
            return candidate;
    return ellipsis();
}
} // namespace keldane::text
