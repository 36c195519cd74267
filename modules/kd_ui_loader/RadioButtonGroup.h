#pragma once
// A row of invisible toggle buttons over a film strip: frame i shows choice i
// selected. The group's own hit mask also decides where its toggles can be clicked.
//
//   group->setSelectedButtonIndex (2);   // selects without notifying anyone
//   group->getButton (0)->onClick = …;

#include "ComponentMetadata.h"
#include "DeferredImageResampler.h"
#include "ScaledImageSet.h"

namespace KeldaneDigital::UILoading
{
class RadioButtonGroup : public juce::Component, public ImageResampler::DeferredImageResampler
{
public:
    /** Takes the frames over; makes metadata.numberOfFrames toggles, whatever loaded. */
    RadioButtonGroup (const juce::String& name, juce::OwnedArray<juce::Image>& frames, ComponentMetadata metadata,
                      const juce::Image& alphaMask, const juce::Image& hitBox);
    ~RadioButtonGroup() override;

    juce::Button* getButton (int index) const;
    int getNumButtons() const noexcept { return buttons.size(); }
    int getSelectedButtonIndex() const noexcept { return selectedButtonIndex; }
    void setSelectedButtonIndex (int index);

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool hitTest (int x, int y) override;

    std::unique_ptr<ScaledImageSet> scaledImageSet;

private:
    struct InvisibleToggleLookAndFeel : public juce::LookAndFeel_V4
    {
        void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool, bool) override {}
    };

    juce::Image hitBoxImage;
    InvisibleToggleLookAndFeel invisibleLookAndFeel;
    juce::OwnedArray<juce::ToggleButton> buttons;
    int selectedButtonIndex = -1;
};
} // namespace KeldaneDigital::UILoading
