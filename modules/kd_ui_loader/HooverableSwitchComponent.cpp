/*
 * Builds a toggle button that owns its frames and draws them through its own LookAndFeel, which
 * points at those frames, and hit-tests clicks against the hit-box mask.
 */
#include "HooverableSwitchComponent.h"

#include "HitBoxMaskTester.h"
#include "PlaceholderComponent.h"

namespace KeldaneDigital::UILoading
{
HooverableSwitchComponent::HooverableSwitchComponent (const juce::String& name, juce::OwnedArray<juce::Image>& f,
                                                      ComponentMetadata, const juce::Image& hitBox)
    : juce::ToggleButton (name), hitBoxImage (hitBox)
{
    frames.swapWith (f);
    hoverLookAndFeel.frames = &frames;
    setLookAndFeel (&hoverLookAndFeel);
    setToggleState (false, juce::dontSendNotification);
    setOpaque (false);
}

HooverableSwitchComponent::~HooverableSwitchComponent()
{
    // Detaches the LookAndFeel before the member it points to is destroyed.
    setLookAndFeel (nullptr);
}

bool HooverableSwitchComponent::hitTest (int x, int y)
{
    return HitBoxMaskTester::hitTest (*this, x, y, hitBoxImage, HitBoxMaskTester::kThreshold);
}

void HooverableSwitchComponent::SwitchLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    // Nothing is painted when the button is neither hovered nor pressed; it is non-opaque, so
    // whatever lies behind it shows through.
    if (! highlighted && ! down)
        return;

    if (frames != nullptr && frames->size() >= 1 && (*frames)[0] != nullptr && (*frames)[0]->isValid())
        g.drawImage (*(*frames)[0], button.getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, false);
    else
        drawFallbackBox (g, button.getLocalBounds(), "Switch: " + button.getName());
}
} // namespace KeldaneDigital::UILoading
