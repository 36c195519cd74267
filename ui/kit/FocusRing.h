#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace keldane
{
/** Shows a keyboard-focus ring only after keyboard navigation.
        void focusGained (FocusChangeType cause) override { FocusRing::sourced (*this, cause); }
        void paint (juce::Graphics& g) override { if (FocusRing::isVisible (*this)) drawRing (g); } */
struct FocusRing
{
    /** Tab turns keyboard mode on, a click turns it off, a direct change keeps it. */
    static void sourced (juce::Component& c, juce::Component::FocusChangeType cause);
    static bool isVisible (const juce::Component& c);

    static bool& navigating();
    static const juce::Identifier& visibleProperty();
};

namespace glyph
{
/** The kit's warning triangle with an exclamation mark, a square of the area's smaller side. */
void drawWarning (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour);
} // namespace glyph
} // namespace keldane
