/*
 * Measures one line of text by laying out its glyphs and taking the right edge of their bounding
 * box.
 */
#include "ui/kit/TextWidth.h"

namespace keldane
{
float textWidth (const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0.0f;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getRight();
}
} // namespace keldane
