/*
 * Keeps one selected index for a row of invisible toggles laid side by side over a film strip. A
 * click goes through setSelectedButtonIndex, which sets every toggle's state and repaints. paint
 * draws the frame at that index, or a fallback box.
 */
#include "RadioButtonGroup.h"

#include "HitBoxMaskTester.h"
#include "PlaceholderComponent.h"

namespace KeldaneDigital::UILoading
{
RadioButtonGroup::RadioButtonGroup (const juce::String& name, juce::OwnedArray<juce::Image>& frames, ComponentMetadata metadata,
                                    const juce::Image& alphaMask, const juce::Image& hitBox)
    : juce::Component (name), DeferredImageResampler (*this, alphaMask), hitBoxImage (hitBox)
{
    sourceImages.swapWith (frames);

    // The toggle count follows the metadata, not the loaded frames, so choices without art show
    // the fallback box.
    for (int i = 0; i < metadata.numberOfFrames; ++i)
    {
        auto* b = buttons.add (new juce::ToggleButton (name + "_" + juce::String (i)));
        b->setRadioGroupId (1);
        b->onClick = [this, i] { setSelectedButtonIndex (i); };
        b->setLookAndFeel (&invisibleLookAndFeel);
        addAndMakeVisible (b);
    }

    if (! buttons.isEmpty())
    {
        buttons[0]->setToggleState (true, juce::sendNotificationSync);
        selectedButtonIndex = 0;
    }
    setOpaque (false);
}

RadioButtonGroup::~RadioButtonGroup()
{
    for (auto* b : buttons)
        b->setLookAndFeel (nullptr);
    scaledImageSet.reset();
    buttons.clear();
}

juce::Button* RadioButtonGroup::getButton (int index) const
{
    return index >= 0 && index < buttons.size() ? buttons[index] : nullptr;
}

void RadioButtonGroup::setSelectedButtonIndex (int index)
{
    if (index < 0 || index >= buttons.size())
        return;
    selectedButtonIndex = index;
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState (i == index, juce::dontSendNotification);
    repaint();
}

void RadioButtonGroup::resized()
{
    const int n = buttons.size();
    if (n == 0)
        return;
    // Integer division leaves the remainder uncovered on the right: width 100 with 3 toggles gives
    // 33-pixel toggles and a 1-pixel strip.
    const int w = getWidth() / n;
    for (int i = 0; i < n; ++i)
        buttons[i]->setBounds (i * w, 0, w, getHeight());
}

void RadioButtonGroup::paint (juce::Graphics& g)
{
    const int i = selectedButtonIndex;
    // OwnedArray's operator[] returns nullptr out of range, so -1 (no toggles) or an index past
    // the loaded frames falls to the fallback box.
    auto* frame = sourceImages[i];
    if (i < 0 || frame == nullptr || ! frame->isValid())
    {
        drawFallbackBox (g, getLocalBounds(), "RadioButtonGroup: " + getName());
        return;
    }
    if (scaledImageSet != nullptr)
        scaledImageSet->draw (g, *this, i);
    else
        drawImage (g, i);
}

bool RadioButtonGroup::hitTest (int x, int y)
{
    return HitBoxMaskTester::hitTest (*this, x, y, hitBoxImage, HitBoxMaskTester::kThreshold);
}
} // namespace KeldaneDigital::UILoading
