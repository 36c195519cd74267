#pragma once
// The keyboard-focus ring the panel's widgets draw, and the one place they ask
// whether to draw it (only after keyboard navigation; the kit decides).
//
//   void paint (juce::Graphics& g) override { ...; zor::paintFocusRing (g, *this); }

#include <juce_gui_basics/juce_gui_basics.h>

#if __has_include("ui/kit/FocusRing.h")
 #include "ui/kit/FocusRing.h"
 #define ZOR_HAS_KIT_FOCUS_RING 1
#endif

namespace zor
{
inline constexpr juce::uint32 kFocusRingColour = 0xffe8c15a;

/** Whether c shows its ring now. */
inline bool focusRingVisible (const juce::Component& c)
{
   #if ZOR_HAS_KIT_FOCUS_RING
    return keldane::FocusRing::isVisible (c);
   #else
    return c.hasKeyboardFocus (false);
   #endif
}

/** Called from a widget's focusGained. */
inline void focusRingSourced (juce::Component& c, juce::Component::FocusChangeType cause)
{
   #if ZOR_HAS_KIT_FOCUS_RING
    keldane::FocusRing::sourced (c, cause);
   #else
    juce::ignoreUnused (cause);
    c.repaint();
   #endif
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
