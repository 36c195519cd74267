#pragma once
// The product's own widgets, built by the factories in ProductFactories.h from the
// layout document's art:
//
//   KeldaneKnob     film-strip knob on the kit slider (frame = normalised value)
//   ZorImageButton  multi-frame image button (idle, blink-lit, pressed, lit)
//   ZorImage        a still image stretched to its bounds
//   ZorNeedle       a needle sprite that slides between the two stops its frames show

#include "ui/panel/KeldaneButton.h"
#include "ui/panel/KeldaneSlider.h"

namespace zor
{
class KeldaneKnob : public keldane::Slider
{
public:
    /** Takes the frames over. Range 0…1, value 0.5. */
    KeldaneKnob (const juce::String& name, juce::OwnedArray<juce::Image>& frames);

    void paint (juce::Graphics& g) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType) override { repaint(); }

    /** The frame shown for the current value. */
    int frameIndex();

    juce::OwnedArray<juce::Image> frames;
};

class ZorImageButton : public keldane::Button, public juce::Timer
{
public:
    ZorImageButton (const juce::String& name, juce::OwnedArray<juce::Image>& frames);
    ~ZorImageButton() override { stopTimer(); }

    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType) override { repaint(); }
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    /** Lit, unlit, lit, …: `toggles` steps of periodMs, ending unlit. */
    void startBlink (int toggles, int periodMs);

    /** The frame drawn for the present state. */
    int frameIndex (bool down) const;

    void timerCallback() override;

    juce::OwnedArray<juce::Image> frames;
    int blinkTogglesLeft = 0;
    bool blinkOn = false;
};

class ZorImage : public juce::Component
{
public:
    ZorImage (const juce::String& name, juce::Image image);
    void paint (juce::Graphics& g) override;

    juce::Image image;
};

class ZorNeedle : public juce::Component
{
public:
    /** Frame A shows the needle at its left stop, frame B at its right stop, both on
        transparent ground; only A's opaque columns are drawn. */
    ZorNeedle (const juce::String& name, const juce::Image& frameA, const juce::Image& frameB);

    void paint (juce::Graphics& g) override;

    /** (first opaque column, 0, width of the opaque span, height); the whole image when
        no pixel has alpha. */
    static juce::Rectangle<int> opaqueColumns (const juce::Image& image);

    /** Left edge of the sprite in component pixels at the present ratio. */
    float spriteX() const;

    juce::Image sprite;
    float sourceWidth = 0.0f;
    float leftX = 0.0f, rightX = 0.0f;
    float ratio = 0.0f;
};
} // namespace zor
