#pragma once
// Rectangle-to-rectangle transforms and sub-pixel placement.
//
//   auto t = Gantrix::ComponentResizer::getRectTransform ({ 0, 0, 2430, 950 }, { 0, 0, 1215, 475 });   // scale 0.5
//   Gantrix::ComponentResizer::setTransformedBounds (widget, { 10.25f, 20.5f, 30.5f, 40.0f });

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gantrix
{
class ComponentResizer
{
public:
    explicit ComponentResizer (juce::Component& component) : component (component) {}

    /** Maps from onto to, corner for corner. */
    static juce::AffineTransform getRectTransform (juce::Rectangle<float> from, juce::Rectangle<float> to);

    void setTransformedBounds (juce::Rectangle<float> r) { setTransformedBounds (component, r); }

    /** Integer bounds that contain r, plus a transform that draws the content exactly onto r. */
    static void setTransformedBounds (juce::Component& component, juce::Rectangle<float> r);

    static void drawFittedTextFloat (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                                     juce::Justification justification, int maximumNumberOfLines, float minimumHorizontalScale);

private:
    juce::Component& component;
};
} // namespace Gantrix
