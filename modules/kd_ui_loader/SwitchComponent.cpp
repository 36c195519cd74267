/*
 * A toggle button that draws frame 0 or 1 of its bitmap frames through its own look-and-feel. The
 * look-and-feel reaches the frames and the optional 2x set through raw pointers into this
 * component. Clicks made with the host chord are swallowed, and hits are tested against a hit-box
 * mask.
 */
#include "SwitchComponent.h"

#include "HitBoxMaskTester.h"
#include "HostChord.h"
#include "PlaceholderComponent.h"

namespace KeldaneDigital::UILoading
{
void SwitchLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto fallback = [&] { drawFallbackBox (g, button.getLocalBounds(), "Switch: " + button.getName()); };
    if (frames == nullptr)
        return fallback();

    // Frame 1 is the on state and frame 0 the off state; a null or invalid entry, as with a
    // single-frame list, shows the fallback box instead.
    const int i = button.getToggleState() ? 1 : 0;
    auto* frame = (*frames)[i];
    if (frame == nullptr || ! frame->isValid())
        return fallback();

    // When a 2x set is given, it picks its list by display scale; otherwise only a button that is
    // also a resampler gets drawn, and any other button draws nothing here.
    if (scaledImageSet != nullptr)
        scaledImageSet->draw (g, button, i);
    else if (auto* resampler = dynamic_cast<ImageResampler::DeferredImageResampler*> (&button))
        resampler->drawImage (g, i);
}

template <typename LookAndFeelType>
SwitchComponent<LookAndFeelType>::SwitchComponent (const juce::String& name, juce::OwnedArray<juce::Image>& frames, ComponentMetadata,
                                                   const juce::Image& alphaMask, const juce::Image& hitBox)
    : juce::ToggleButton (name), DeferredImageResampler (*this, alphaMask), hitBoxImage (hitBox)
{
    sourceImages.swapWith (frames);
    switchLookAndFeel.frames = &sourceImages;
    setLookAndFeel (&switchLookAndFeel);
    setToggleState (false, juce::dontSendNotification);
    setOpaque (false);
}

template <typename LookAndFeelType>
SwitchComponent<LookAndFeelType>::~SwitchComponent()
{
    // Detaches the look-and-feel before the switchLookAndFeel member it points to is destroyed.
    setLookAndFeel (nullptr);
}

template <typename LookAndFeelType>
void SwitchComponent<LookAndFeelType>::setScaledImageSet (std::unique_ptr<ScaledImageSet> set)
{
    scaledImageSet = std::move (set);
    switchLookAndFeel.scaledImageSet = scaledImageSet.get();
    repaint();
}

template <typename LookAndFeelType>
void SwitchComponent<LookAndFeelType>::mouseUp (const juce::MouseEvent& e)
{
    // Returning before Button::mouseUp keeps the click that would toggle the state from firing.
    if (isHostChord (e.mods))
        return;
    juce::Button::mouseUp (e);
}

template <typename LookAndFeelType>
bool SwitchComponent<LookAndFeelType>::hitTest (int x, int y)
{
    return HitBoxMaskTester::hitTest (*this, x, y, hitBoxImage, HitBoxMaskTester::kThreshold);
}

template class SwitchComponent<SwitchLookAndFeel>;
} // namespace KeldaneDigital::UILoading
