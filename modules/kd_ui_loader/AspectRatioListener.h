#pragma once
// Keeps a component's height at its width divided by a fixed aspect ratio.

#include <juce_gui_basics/juce_gui_basics.h>

namespace KeldaneDigital::UILoading
{
class AspectRatioListener : public juce::ComponentListener
{
public:
    explicit AspectRatioListener (double widthOverHeight) : ratio (widthOverHeight) {}

    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override
    {
        juce::ignoreUnused (wasMoved);
        if (! wasResized || ! (ratio > 0.0))
            return;
        const int h = (int) (component.getWidth() / ratio);
        if (h != component.getHeight())
            component.setSize (component.getWidth(), h);
    }

    const double ratio;
};
} // namespace KeldaneDigital::UILoading
