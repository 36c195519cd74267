/*
 * Maps a rotary slider's value to an index into its owned film-strip frames, which paint draws
 * through a scaled set or the resampler; clicks are filtered by the hit mask.
 */
#include "KnobComponent.h"

#include "HitBoxMaskTester.h"
#include "HostChord.h"

namespace KeldaneDigital::UILoading
{
KnobComponent::KnobComponent (const juce::String& name, juce::OwnedArray<juce::Image>& frames, ComponentMetadata,
                              const juce::Image& alphaMask, const juce::Image& hitBox)
    : juce::Slider (name), DeferredImageResampler (*this, alphaMask), hitBoxImage (hitBox)
{
    sourceImages.swapWith (frames);
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setOpaque (false);
    setWantsKeyboardFocus (true);
}

int KnobComponent::getFrameIndex()
{
    const int n = sourceImages.size();
    if (n <= 0)
        return 0;
    // The proportion is clamped, so a value outside the range still picks a frame. Example: with
    // 64 frames, p = 0.5 gives (int) 31.5 = 31 and p = 1 gives 63.
    const double p = juce::jlimit (0.0, 1.0, valueToProportionOfLength (getValue()));
    return juce::jlimit (0, n - 1, (int) (p * (double) (n - 1)));
}

void KnobComponent::paint (juce::Graphics& g)
{
    if (scaledImageSet != nullptr)
        scaledImageSet->draw (g, *this, getFrameIndex());
    else
        drawImage (g, getFrameIndex());
}

bool KnobComponent::hitTest (int x, int y)
{
    return HitBoxMaskTester::hitTest (*this, x, y, hitBoxImage, HitBoxMaskTester::kThreshold);
}
} // namespace KeldaneDigital::UILoading
