/*
 * Picks a widget's 1x or 2x image list by the scale of the display under it. It then draws the
 * chosen frame into the float rectangle that the layout pass stored in the component's properties,
 * or into its local bounds when none is stored.
 */
#include "ScaledImageSet.h"

namespace KeldaneDigital::UILoading
{
ScaledImageSet::ScaledImageSet (const juce::Image& image1x, const juce::Image& image2x)
{
    images1x.add (new juce::Image (image1x));
    images2x.add (new juce::Image (image2x));
}

ScaledImageSet::ScaledImageSet (juce::OwnedArray<juce::Image>&& frames1x, juce::OwnedArray<juce::Image>&& frames2x)
{
    // Takes the caller's images and leaves its arrays empty, since both members start empty.
    images1x.swapWith (frames1x);
    images2x.swapWith (frames2x);
}

bool ScaledImageSet::shouldUse2x (const juce::Component& component)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (component.isShowing() && component.getScreenBounds().getWidth() > 0)
        if (auto* d = displays.getDisplayForPoint (component.getScreenBounds().getCentre()))
            return d->scale > 1.0;

    // Used when the component is hidden or zero-wide; if no top-level window is on the desktop
    // either, the 1x art is chosen.
    if (auto* top = component.getTopLevelComponent(); top != nullptr && top->isOnDesktop() && top->getWidth() > 0)
        if (auto* d = displays.getDisplayForPoint (top->getScreenBounds().getCentre()))
            return d->scale > 1.0;

    return false;
}

juce::Rectangle<float> ScaledImageSet::getFloatRect (const juce::Component& component)
{
    const auto& p = component.getProperties();
    if (p.contains ("floatX") && p.contains ("floatY") && p.contains ("floatW") && p.contains ("floatH"))
        return { (float) (double) p["floatX"], (float) (double) p["floatY"], (float) (double) p["floatW"], (float) (double) p["floatH"] };
    return component.getLocalBounds().toFloat();
}

void ScaledImageSet::draw (juce::Graphics& g, const juce::Component& component, int index) const
{
    const auto& list = shouldUse2x (component) ? images2x : images1x;
    // OwnedArray returns null for an out-of-range index, so a frame missing from the chosen list
    // draws nothing and does not fall back to the other list.
    auto* image = list[index];
    if (image == nullptr || ! image->isValid())
        return;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (*image, getFloatRect (component), juce::RectanglePlacement::stretchToFit, false);
}
} // namespace KeldaneDigital::UILoading
