/*
 * Draws the two fallback looks: a faint light-grey box with the name in black, and
 * drawFallbackBox's darker box.
 */
#include "PlaceholderComponent.h"

namespace KeldaneDigital::UILoading
{
PlaceholderComponent::PlaceholderComponent (const juce::String& name, ComponentMetadata)
    : juce::Component (name)
{
    setOpaque (false);
}

void PlaceholderComponent::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::lightgrey.withAlpha (0.2f));
    g.fillRect (getLocalBounds());
    g.setColour (juce::Colours::black);
    // true cuts an over-long name with an ellipsis.
    g.drawText (getName(), getLocalBounds(), juce::Justification::centred, true);
}

void drawFallbackBox (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text)
{
    g.setColour (juce::Colours::darkgrey.withAlpha (0.3f));
    g.fillRect (area);
    g.setColour (juce::Colours::white);
    g.drawText (text, area, juce::Justification::centred, true);
}
} // namespace KeldaneDigital::UILoading
