#pragma once
// Alpha-mask hit test shared by the image widgets: a point hits when the mask
// pixel under it (the mask scaled onto the widget) has an alpha above the
// threshold. Without a mask every point inside the bounds hits.

#include <juce_gui_basics/juce_gui_basics.h>

namespace KeldaneDigital::UILoading
{
struct HitBoxMaskTester
{
    static constexpr juce::uint8 kThreshold = 127;

    static bool hitTest (const juce::Component& component, int x, int y, const juce::Image& mask, juce::uint8 threshold);
};
} // namespace KeldaneDigital::UILoading
