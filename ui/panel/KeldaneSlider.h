#pragma once
// The kit's slider: a juce::Slider whose drag integrates mouse movement (so fine
// mode can start mid-drag without a jump), with Alt-click reset, arrow and
// Home/End keys, and presses of the host chord left to the host.
//
//   keldane::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
//   knob.setDoubleClickReturnValue (true, 0.5, juce::ModifierKeys::altModifier);
//
// Knobs sweep their whole range over 350 screen points of vertical movement,
// a quarter as fast with Shift, Ctrl or Cmd held.

#include "ui/kit/LookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace keldane
{
class Slider : public juce::Slider, public SliderDrawing
{
public:
    Slider (SliderStyle style, TextEntryBoxPosition textBox);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;

    float fineDragFactor = 0.25f;
    float trackLengthOverride = 0.0f; ///< linear styles: track length in pixels (0: the look-and-feel's)
    float dragGain = 1.0f;            ///< linear styles: multiplier of the drag sensitivity
    // invertDrag and originProportion (a two-sided arc's origin) come with SliderDrawing.

    bool hostChordDown = false;
    bool altResetDown = false;
    juce::Point<float> virtualDragPos, lastDragPos;

private:
    bool usesLocalPositions() const noexcept;
    juce::Point<float> trackedPosition (const juce::MouseEvent& e) const;
};

namespace detail
{
/** Arrows step by the interval (1 % of the range without one; a tenth when fine), Home and
    End jump to the ends. False for a disabled slider and for other keys. */
bool sliderKeyPressed (juce::Slider& slider, const juce::KeyPress& key, bool fine);
}
} // namespace keldane
