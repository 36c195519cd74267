/*
 * Moves an image between two layout points by a value clamped to 0–1. A 30 Hz timer writes the
 * interpolated position into the x and y properties, where the loader's layout pass reads it.
 */
#include "TweenableComponent.h"

namespace KeldaneDigital::UILoading
{
TweenableComponent::TweenableComponent (const juce::String& name, const juce::Image& image, ComponentMetadata metadata,
                                        const juce::Image& alphaMask, const juce::Image& hitBox)
    : ImageComponent (name, image, std::move (metadata), alphaMask, hitBox)
{
    positionTimer.startTimerHz (30);
    positionTimer.callback = [] (TweenableComponent& c) { c.updatePosition(); };
}

TweenableComponent::~TweenableComponent()
{
    positionTimer.stopTimer();
}

void TweenableComponent::updatePosition()
{
    const float v = normalizedValue.load();
    auto& p = getProperties();
    const auto along = [&p, v] (const char* lo, const char* hi)
    {
        const int a = p.getWithDefault (lo, 0), b = p.getWithDefault (hi, 0);
        // Linear in v, with a missing bound read as 0: for v 0.5, minX 10 and maxX 30, the result
        // is 0.5 * 20 + 10 = 20.
        return (double) (v * (float) (b - a) + (float) a);
    };
    p.set ("x", along ("minX", "maxX"));
    p.set ("y", along ("minY", "maxY"));
}

void TweenableComponent::setNormalizedValue (float value)
{
    if (! (value >= 0.0f))          // below 0, or not a number
        value = 0.0f;
    else if (value > 1.0f)
        value = 1.0f;
    normalizedValue.exchange (value);
    if (onNewPositionNeeded)
        onNewPositionNeeded (value);
    repaint();
}
} // namespace KeldaneDigital::UILoading
