#pragma once
// The 1x/2x image lists of a widget whose layout names double-resolution art,
// with the display test and the placement rectangle the image widgets share.

#include <juce_gui_basics/juce_gui_basics.h>

namespace KeldaneDigital::UILoading
{
struct ScaledImageSet
{
    ScaledImageSet (const juce::Image& image1x, const juce::Image& image2x);
    ScaledImageSet (juce::OwnedArray<juce::Image>&& frames1x, juce::OwnedArray<juce::Image>&& frames2x);

    /** True when the display under the component has a scale above 1.0. */
    static bool shouldUse2x (const juce::Component& component);

    /** The layout's exact placement ("floatX" … "floatH") or the local bounds. */
    static juce::Rectangle<float> getFloatRect (const juce::Component& component);

    /** Draws frame index from the list for the display, stretched into the
        placement rectangle; nothing when that entry is missing or invalid. */
    void draw (juce::Graphics& g, const juce::Component& component, int index) const;

    juce::OwnedArray<juce::Image> images1x;
    juce::OwnedArray<juce::Image> images2x;
};
} // namespace KeldaneDigital::UILoading
