#pragma once
// A film-strip knob: a rotary juce::Slider that draws frame
// (int) (p × (frames − 1)) for its normalised value p (frame 0 at the lowest value).

#include "ComponentMetadata.h"
#include "DeferredImageResampler.h"
#include "ScaledImageSet.h"

namespace KeldaneDigital::UILoading
{
class KnobComponent : public juce::Slider, public ImageResampler::DeferredImageResampler
{
public:
    /** Takes the frames over (frames is left empty). */
    KnobComponent (const juce::String& name, juce::OwnedArray<juce::Image>& frames, ComponentMetadata metadata,
                   const juce::Image& alphaMask, const juce::Image& hitBox);

    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;

    /** The frame drawn for the current value. */
    int getFrameIndex();

    std::unique_ptr<ScaledImageSet> scaledImageSet;

private:
    juce::Image hitBoxImage;
};
} // namespace KeldaneDigital::UILoading
