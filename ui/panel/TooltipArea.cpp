/*
 * Paints a help text inside a fixed field. The base area lays the text out at its width and
 * centres it vertically. The Zor area lays it out with its own font, colour, justification and
 * line spacing. It places the text from the top of a reserved two-line block and may draw it a
 * second time, shifted right.
 */
#include "ui/panel/TooltipArea.h"

namespace keldane
{
TooltipArea::TooltipArea()
{
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
    setOpaque (false);
}

void TooltipArea::paint (juce::Graphics& g)
{
    if (text.isEmpty())
        return;
    juce::AttributedString s;
    s.append (text, font, colour);
    s.setJustification (justification);
    juce::TextLayout layout;
    layout.createLayout (s, (float) getWidth());
    // A block taller than the area starts at the top instead of above it.
    const float y = std::max (0.0f, ((float) getHeight() - layout.getHeight()) / 2.0f);
    layout.draw (g, { 0.0f, y, (float) getWidth(), layout.getHeight() });
}

} // namespace keldane

namespace zor
{
ZorTooltipArea::ZorTooltipArea()
{
    setPaintingIsUnclipped (true);
}

juce::TextLayout ZorTooltipArea::layoutOf (const juce::String& s) const
{
    juce::AttributedString attributed;
    attributed.append (s, font, colour);
    attributed.setJustification (justification);
    attributed.setLineSpacing (lineSpacing);
    juce::TextLayout layout;
    layout.createLayout (attributed, (float) getWidth());
    return layout;
}

float ZorTooltipArea::twoLineLayoutHeight() const
{
    return layoutOf ("A\nA").getHeight();
}

float ZorTooltipArea::textTop() const
{
    const float h = layoutOf (text).getHeight();
    // Reserving at least two lines keeps the first line still: with an area 166 high and a
    // two-line block 100 high, one-line and two-line texts both start at 33.
    return std::max (0.0f, ((float) getHeight() - std::max (twoLineLayoutHeight(), h)) / 2.0f);
}

void ZorTooltipArea::paint (juce::Graphics& g)
{
    if (text.isEmpty())
        return;
    const auto layout = layoutOf (text);
    const float y = textTop();
    layout.draw (g, { 0.0f, y, (float) getWidth(), layout.getHeight() });
    // A positive boldOffset draws the same layout again that many pixels to the right, which
    // thickens the strokes.
    if (boldOffset > 0.0f)
        layout.draw (g, { boldOffset, y, (float) getWidth(), layout.getHeight() });
}
} // namespace zor
