#pragma once

#include <juce_graphics/juce_graphics.h>

namespace keldane::text
{
/** The single character U+2026. */
const juce::String& ellipsis();

/** n characters of the text around an ellipsis: ceil(n/2) from the start, floor(n/2) from the
    end, white space next to the ellipsis dropped. For 0 <= n < length.
        keepEnds ("Preset Name Long", 9) == "Prese" + ellipsis() + "Long" */
juce::String keepEnds (const juce::String& text, int n);

/** The text unchanged when it fits maxWidth in the font, else the longest keepEnds form that
    fits, else the ellipsis alone. */
juce::String middleTrim (const juce::String& text, const juce::Font& font, float maxWidth);
} // namespace keldane::text
