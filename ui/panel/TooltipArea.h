#pragma once
// A fixed field that shows the help text of the control under the mouse as plain
// text. Passive: a writer sets `text` and calls repaint(); clicks pass through.
//
//   area.text = store.description ("drive", "en");
//   area.repaint();
//
// The tooltip display writes to it through keldane::TooltipTarget.

#include "ui/kit/Theme.h"
#include "ui/kit/TooltipDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace keldane
{
class TooltipArea : public juce::Component, public TooltipTarget
{
public:
    TooltipArea();
    void paint (juce::Graphics& g) override;

    juce::Component& targetComponent() override { return *this; }
    juce::String targetText() const override { return text; }
    void setTargetText (const juce::String& t) override
    {
        text = t;
        repaint();
    }

    juce::String text;
    juce::Colour colour { 0xff222222 };
    juce::Font font { 14.0f };
    juce::Justification justification { 33 };
};
} // namespace keldane

namespace zor
{
/** The panel's styled area: a one-line text starts where the first line of a two-line text
    would, so the first line never jumps when a longer text wraps. */
class ZorTooltipArea : public keldane::TooltipArea
{
public:
    ZorTooltipArea();
    void paint (juce::Graphics& g) override;

    /** Height of a two-line block ("A\nA") in the area's font at its width. */
    float twoLineLayoutHeight() const;
    /** Top of the text block as paint places it. */
    float textTop() const;

    juce::Font font { keldane::fonts::withHeight (keldane::fonts::sans(), 14.0f) };
    juce::Colour colour { 0xff222222 };
    juce::Justification justification { 33 };
    float lineSpacing = 0.0f;
    float boldOffset = 0.0f;

private:
    juce::TextLayout layoutOf (const juce::String& s) const;
};
} // namespace zor
