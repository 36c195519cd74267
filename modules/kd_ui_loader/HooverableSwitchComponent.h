#pragma once
// A toggle that shows its picture (frame 0) only while the pointer is over it or
// pressing it. Clicks toggle its state, which is never drawn.

#include "ComponentMetadata.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace KeldaneDigital::UILoading
{
class HooverableSwitchComponent : public juce::ToggleButton
{
public:
    /** Takes the frames over (frames is left empty). */
    HooverableSwitchComponent (const juce::String& name, juce::OwnedArray<juce::Image>& frames, ComponentMetadata metadata,
                               const juce::Image& hitBox);
    ~HooverableSwitchComponent() override;

    bool hitTest (int x, int y) override;

    struct SwitchLookAndFeel : public juce::LookAndFeel_V4
    {
        void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;
        const juce::OwnedArray<juce::Image>* frames = nullptr;
    };

private:
    juce::OwnedArray<juce::Image> frames;
    juce::Image hitBoxImage;
    SwitchLookAndFeel hoverLookAndFeel;
};
} // namespace KeldaneDigital::UILoading
