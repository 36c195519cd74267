/*
 * Implements the product's image widgets: a frame-sequence knob, an image button with timed
 * blinking, a passive still image, and a needle that slides one sprite between two x positions.
 * The knob and button take ownership of their frames by swapping and draw the focus ring over
 * them.
 */
#include "ui/panel/ProductWidgets.h"

#include "ui/panel/FocusRing.h"

namespace zor
{
//==============================================================================
KeldaneKnob::KeldaneKnob (const juce::String& name, juce::OwnedArray<juce::Image>& f)
    : keldane::Slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox)
{
    setName (name);
    // Swapping empties the caller's array, so the frames move here without copying.
    frames.swapWith (f);
    setRange (0.0, 1.0, 0.0);
    setValue (0.5, juce::dontSendNotification);
    setOpaque (false);
}

int KeldaneKnob::frameIndex()
{
    const int n = frames.size();
    if (n == 0)
        return -1;
    // The slider's normalisable range (skew and custom mapping included) places the value.
    const double p = juce::jlimit (0.0, 1.0, valueToProportionOfLength (getValue()));
    // With 64 frames, a value of 0.5 gives 0.5 × 63 = 31.5, rounded to frame 32.
    return juce::jlimit (0, n - 1, (int) std::lround (p * (n - 1)));
}

void KeldaneKnob::paint (juce::Graphics& g)
{
    if (frames.isEmpty())
    {
        g.fillAll (juce::Colours::darkgrey.withAlpha (0.3f));
        return;
    }
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (*frames[frameIndex()], getLocalBounds().toFloat());
    paintFocusRing (g, *this);
}

void KeldaneKnob::focusGained (FocusChangeType cause)
{
    focusRingSourced (*this, cause);
}

//==============================================================================
ZorImageButton::ZorImageButton (const juce::String& name, juce::OwnedArray<juce::Image>& f) : keldane::Button (name)
{
    frames.swapWith (f);
    setOpaque (false);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
}

void ZorImageButton::focusGained (FocusChangeType cause)
{
    focusRingSourced (*this, cause);
}

int ZorImageButton::frameIndex (bool down) const
{
    const int n = frames.size();
    if (n == 0)
        return -1;
    const bool toggled = getToggleState();
    // With four or more frames, toggled shows 3; otherwise up shows 0 and down shows 2, or 1 up
    // and 3 down while blinkOn. With two or three frames, the last frame covers toggled, blink and
    // down. One frame always shows frame 0.
    if (n >= 4)
        return toggled ? 3 : blinkOn ? (down ? 3 : 1) : (down ? 2 : 0);
    if (n == 3)
        return toggled || blinkOn ? 2 : (down ? 2 : 0);
    if (n == 2)
        return toggled || blinkOn ? 1 : (down ? 1 : 0);
    return 0;
}

void ZorImageButton::paintButton (juce::Graphics& g, bool, bool down)
{
    if (frames.isEmpty())
        return;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // Disabled buttons draw at 55 % opacity, reset afterwards so the focus ring stays opaque.
    g.setOpacity (isEnabled() ? 1.0f : 0.55f);
    g.drawImage (*frames[frameIndex (down)], getLocalBounds().toFloat());
    g.setOpacity (1.0f);
    paintFocusRing (g, *this);
}

void ZorImageButton::startBlink (int toggles, int periodMs)
{
    blinkTogglesLeft = toggles;
    blinkOn = true;
    startTimer (periodMs);
    repaint();
}

void ZorImageButton::timerCallback()
{
    blinkOn = ! blinkOn;
    // startBlink (4, …) shows on at once. Callbacks then flip it off, on, off, and the fourth,
    // finding before at 1, forces off and stops. A count of 0 or less stops on the first callback.
    const int before = blinkTogglesLeft--;
    if (before <= 1)
    {
        blinkOn = false;
        stopTimer();
    }
    repaint();
}

//==============================================================================
ZorImage::ZorImage (const juce::String& name, juce::Image i) : juce::Component (name), image (std::move (i))
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
}

void ZorImage::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (image, getLocalBounds().toFloat());
}

//==============================================================================
ZorNeedle::ZorNeedle (const juce::String& name, const juce::Image& a, const juce::Image& b) : juce::Component (name)
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
    sourceWidth = (float) a.getWidth();
    // The sprite is a's opaque columns; b only gives the x of its first opaque column, the right
    // end of travel.
    const auto columnsA = opaqueColumns (a);
    if (a.isValid())
        sprite = a.getClippedImage (columnsA).createCopy();
    leftX = (float) columnsA.getX();
    rightX = (float) opaqueColumns (b).getX();
}

juce::Rectangle<int> ZorNeedle::opaqueColumns (const juce::Image& image)
{
    const int w = image.getWidth(), h = image.getHeight();
    if (! image.isValid())
        return {};
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int first = -1, last = -1;
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            if (pixels.getPixelColour (x, y).getAlpha() > 0)
            {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    // A fully transparent image counts as opaque throughout; an invalid one gives an empty
    // rectangle at x 0.
    if (first < 0)
        return { 0, 0, w, h };
    return { first, 0, last - first + 1, h };
}

float ZorNeedle::spriteX() const
{
    const float s = sourceWidth > 0.0f ? (float) getWidth() / sourceWidth : 0.0f;
    // With sourceWidth 200, width 100, leftX 20, rightX 160 and ratio 0.5: (20 + 70) × 0.5 = 45.
    return (leftX + (rightX - leftX) * juce::jlimit (0.0f, 1.0f, ratio)) * s;
}

void ZorNeedle::paint (juce::Graphics& g)
{
    if (! sprite.isValid() || sourceWidth <= 0.0f)
        return;
    const float s = (float) getWidth() / sourceWidth;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The height is scaled by the same width ratio, keeping the sprite's aspect, and the sprite is
    // drawn from the top.
    g.drawImage (sprite, { spriteX(), 0.0f, s * (float) sprite.getWidth(), s * (float) sprite.getHeight() });
}
} // namespace zor
