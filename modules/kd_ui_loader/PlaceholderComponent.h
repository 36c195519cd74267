#pragma once
// The light-grey box with the element's name that stands in for a widget whose art
// did not load.

#include "ComponentMetadata.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace KeldaneDigital::UILoading
{
class PlaceholderComponent : public juce::Component
{
public:
    PlaceholderComponent (const juce::String& name, ComponentMetadata metadata);
    void paint (juce::Graphics& g) override;
};

/** Fills with dark grey at alpha 0.3 and writes text in white, centred, cut with an
    ellipsis: what a widget without a usable frame draws. */
void drawFallbackBox (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text);
} // namespace KeldaneDigital::UILoading
