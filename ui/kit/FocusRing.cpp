/*
 * Keeps one keyboard-navigation flag shared by every component and stamps it onto each component
 * as it gains focus, so paint code can ask isVisible whether to draw a ring. sourced updates the
 * flag from the focus cause and stores it in a component property; isVisible reads that property
 * back, with a fallback for components never stamped. drawWarning is a standalone glyph painter.
 */
#include "ui/kit/FocusRing.h"

namespace keldane
{
bool& FocusRing::navigating()
{
    // A function-local static, shared by all components and initialised on first call; starting
    // false means no ring shows until the first Tab.
    static bool keyboardMode = false;
    return keyboardMode;
}

const juce::Identifier& FocusRing::visibleProperty()
{
    static const juce::Identifier id ("keldaneFocusVisible");
    return id;
}

void FocusRing::sourced (juce::Component& c, juce::Component::FocusChangeType cause)
{
    auto& mode = navigating();
    // Tab sets the flag, a mouse click clears it, and any other cause (such as a programmatic
    // change) keeps its previous value.
    mode = (mode || cause == juce::Component::focusChangedByTabKey) && cause != juce::Component::focusChangedByMouseClick;
    c.getProperties().set (visibleProperty(), mode);
    // Repainting shows or hides the ring as soon as the stamped value changes.
    c.repaint();
}

bool FocusRing::isVisible (const juce::Component& c)
{
    // hasKeyboardFocus (true) also counts focus on a child, so a container whose child is focused
    // can show the ring too.
    if (! c.hasKeyboardFocus (true))
        return false;
    if (auto* v = c.getProperties().getVarPointer (visibleProperty()))
        return (bool) *v;
    // Unstamped components that do not take focus on click can only have been focused by keyboard
    // or code, so they show the ring.
    return ! c.getMouseClickGrabsKeyboardFocus();
}

namespace glyph
{
void drawWarning (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour colour)
{
    // The triangle fits a square of the smaller side, centred in the area; it is 0.9 of that side
    // tall, with a stroke 9% of the side. Example: a 20x30 area gives size 20, height 18, stroke
    // 1.8.
    const float size = juce::jmin (r.getWidth(), r.getHeight());
    const float th = 0.9f * size;
    const float left = r.getX() + r.getWidth() / 2 - size / 2;
    const float top = r.getY() + r.getHeight() / 2 - th / 2;
    const float cx = left + size / 2;
    const float t = 0.09f * size;

    juce::Path triangle;
    // Vertices sit half a stroke inside the square, so the stroked outline stays within it.
    triangle.addTriangle (cx, top + t / 2, left + size - t / 2, top + th - t / 2, left + t / 2, top + th - t / 2);
    const juce::PathStrokeType stroke (t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (colour);
    g.strokePath (triangle.createPathWithRoundedCorners (0.08f * size), stroke);

    juce::Path bar;
    // The bar spans 36% to 64% of the triangle's height and the dot sits at 79%, both on the
    // centre line.
    bar.startNewSubPath (cx, top + 0.36f * th);
    bar.lineTo (cx, top + 0.64f * th);
    g.strokePath (bar, stroke);

    const float dot = 1.15f * t;
    g.fillEllipse (cx - dot / 2, top + 0.79f * th - dot / 2, dot, dot);
}
} // namespace glyph
} // namespace keldane
