#pragma once

#include <juce_graphics/juce_graphics.h>

namespace keldane
{
/** Width of one line of text in the font, trailing spaces included. The one place text is
    measured: everything that fits or trims text goes through it.
        if (textWidth (font, label) > area.getWidth()) ... */
float textWidth (const juce::Font& font, const juce::String& text);
} // namespace keldane
