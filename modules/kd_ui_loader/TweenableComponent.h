#pragma once
// An image that slides between two layout points (minX, minY) and (maxX, maxY)
// as its normalised value goes from 0 to 1. A 30 Hz timer writes the position
// into the "x" and "y" properties; setNormalizedValue asks for a new layout.

#include "ImageComponent.h"

#include <atomic>
#include <functional>

namespace KeldaneDigital::UILoading
{
class TweenableComponent : public ImageComponent
{
public:
    TweenableComponent (const juce::String& name, const juce::Image& image, ComponentMetadata metadata,
                        const juce::Image& alphaMask, const juce::Image& hitBox);
    ~TweenableComponent() override;

    void setNormalizedValue (float value);
    float getNormalizedValue() const { return normalizedValue.load(); }

    /** Called with the new value; the factory makes it lay the component out again. */
    std::function<void (float)> onNewPositionNeeded = [] (float) {};

    /** One position update, as the timer does it. */
    void updatePosition();

private:
    struct TimerCallback : public juce::Timer
    {
        explicit TimerCallback (TweenableComponent& o) : owner (o) {}
        void timerCallback() override { callback (owner); }
        std::function<void (TweenableComponent&)> callback = [] (TweenableComponent&) {};
        TweenableComponent& owner;
    };

    std::atomic<float> normalizedValue { 0.0f };
    TimerCallback positionTimer { *this };
};
} // namespace KeldaneDigital::UILoading
