#pragma once
// The keyboard-focus ring the panel's widgets draw (only after keyboard navigation,
// as the kit's FocusRing decides).
//
//   void paint (juce::Graphics& g) override { ...; zor::paintFocusRing (g, *this); }

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/kit/FocusRing.h"

namespace zor
{
inline constexpr juce::uint32 kFocusRingColour = 0xffe8c15a;

/** Whether c shows its ring now. */
inline bool focusRingVisible (const juce::Component& c)
{
    return keldane::FocusRing::isVisible (c);
}

/** Called from a widget's focusGained. */
inline void focusRingSourced (juce::Component& c, juce::Component::FocusChangeType cause)
{
    keldane::FocusRing::sourced (c, cause);
}

/** Stroke c = max (2, 0.03 × height) around bounds inset by c / 2, corner 2c, amber. */
inline void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> bounds)
{
    const float c = std::max (2.0f, 0.03f * bounds.getHeight());
    const auto r = bounds.reduced (std::min (c / 2.0f, bounds.getWidth() / 2.0f), std::min (c / 2.0f, bounds.getHeight() / 2.0f));
    g.setColour (juce::Colour (kFocusRingColour));
    g.drawRoundedRectangle (r, 2.0f * c, c);
}

inline void paintFocusRing (juce::Graphics& g, const juce::Component& c)
{
    if (focusRingVisible (c))
        drawFocusRing (g, c.getLocalBounds().toFloat());
}
} // namespace zor
