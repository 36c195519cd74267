#pragma once
// A two-state switch drawn from bitmap frames: frame 0 off, frame 1 on. A press
// made with the host chord is dropped and does not toggle.

#include "ComponentMetadata.h"
#include "DeferredImageResampler.h"
#include "ScaledImageSet.h"

namespace KeldaneDigital::UILoading
{
/** Draws a switch's frame for its toggle state. */
class SwitchLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;

    const juce::OwnedArray<juce::Image>* frames = nullptr;
    const ScaledImageSet* scaledImageSet = nullptr;
};

template <typename LookAndFeelType>
class SwitchComponent : public juce::ToggleButton, public ImageResampler::DeferredImageResampler
{
public:
    /** Takes the frames over (frames is left empty). */
    SwitchComponent (const juce::String& name, juce::OwnedArray<juce::Image>& frames, ComponentMetadata metadata,
                     const juce::Image& alphaMask, const juce::Image& hitBox);
    ~SwitchComponent() override;

    void mouseUp (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;

    /** Sets the 2x art, used by the switch and its look-and-feel alike. */
    void setScaledImageSet (std::unique_ptr<ScaledImageSet> set);

    /** Draws source frame i through the resampler. */
    void drawFrame (juce::Graphics& g, int i) { drawImage (g, i); }

    const juce::OwnedArray<juce::Image>& getFrames() const noexcept { return sourceImages; }

    std::unique_ptr<ScaledImageSet> scaledImageSet;

private:
    juce::Image hitBoxImage;
    LookAndFeelType switchLookAndFeel;
};

extern template class SwitchComponent<SwitchLookAndFeel>;
} // namespace KeldaneDigital::UILoading
