/*
 * Drives the base juce::Slider with a virtual pointer. mouseDown seeds it, and mouseDrag adds
 * scaled movement, so changing the fine factor mid-drag never jumps. Alt-clicks and host-chord
 * presses are taken in mouseDown and swallowed until mouseUp. Keys go through
 * detail::sliderKeyPressed.
 */
#include "ui/panel/KeldaneSlider.h"

#include "kd_ui_loader/HostChord.h"

namespace keldane
{
namespace
{
bool anyFineModifier (const juce::ModifierKeys& m) noexcept
{
    return m.isShiftDown() || m.isCtrlDown() || m.isCommandDown();
}
} // namespace

Slider::Slider (SliderStyle style, TextEntryBoxPosition textBox) : juce::Slider (style, textBox)
{
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    setSliderSnapsToMousePosition (false);
    setVelocityModeParameters (1.0, 1, 0.0, false,
                               (juce::ModifierKeys::Flags) (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier
                                                            | juce::ModifierKeys::commandModifier));
    setMouseDragSensitivity (350);
}

bool Slider::usesLocalPositions() const noexcept
{
    // Linear non-bar styles track local positions; rotary and bar styles track screen positions.
    return isHorizontal() || isVertical() ? ! isBar() : false;
}

juce::Point<float> Slider::trackedPosition (const juce::MouseEvent& e) const
{
    return usesLocalPositions() ? e.position : e.getScreenPosition().toFloat();
}

void Slider::mouseDown (const juce::MouseEvent& e)
{
    hostChordDown = KeldaneDigital::UILoading::isHostChord (e.mods);
    if (hostChordDown)
        return;

    // Alt alone resets through the base double-click handling instead of starting a drag; with
    // Shift, Ctrl or Cmd also held, it drags normally.
    altResetDown = e.mods.isAltDown() && ! anyFineModifier (e.mods);
    if (altResetDown)
    {
        juce::Slider::mouseDoubleClick (e);
        return;
    }

    // The virtual pointer starts at the real local position, so the base sees no jump on the first
    // drag.
    virtualDragPos = e.position;
    lastDragPos = trackedPosition (e);
    juce::Slider::mouseDown (e);
}

void Slider::mouseDrag (const juce::MouseEvent& e)
{
    if (hostChordDown || altResetDown)
        return;

    float factor = anyFineModifier (e.mods) ? fineDragFactor : 1.0f;
    if (invertDrag)
        factor = -factor;

    if (usesLocalPositions())
    {
        float length = trackLengthOverride;
        if (length <= 0.0f)
        {
            const auto layout = getLookAndFeel().getSliderLayout (*this);
            length = (float) (isHorizontal() ? layout.sliderBounds.getWidth() : layout.sliderBounds.getHeight());
        }
        // Linear styles scale movement by sensitivity times gain over track length. For example,
        // 350 × 1 / 175 px gives 2, so each pixel moves the virtual pointer two. Length is floored
        // at 1 to avoid dividing by zero.
        factor *= (float) getMouseDragSensitivity() * dragGain / std::max (1.0f, length);
    }

    const auto pos = trackedPosition (e);
    virtualDragPos += (pos - lastDragPos) * factor;
    lastDragPos = pos;
    juce::Slider::mouseDrag (e.withNewPosition (virtualDragPos));
}

void Slider::mouseUp (const juce::MouseEvent& e)
{
    if (altResetDown)
    {
        altResetDown = false;
        return;
    }
    if (hostChordDown)
    {
        hostChordDown = false;
        return;
    }
    juce::Slider::mouseUp (e);
}

bool Slider::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // A press that matches the host chord is not treated as fine.
    const bool fine = anyFineModifier (mods) && ! KeldaneDigital::UILoading::isHostChord (mods);
    return detail::sliderKeyPressed (*this, key, fine);
}

bool detail::sliderKeyPressed (juce::Slider& slider, const juce::KeyPress& key, bool fine)
{
    if (! slider.isEnabled())
        return false;

    const auto range = slider.getRange();
    const double interval = slider.getInterval();
    // A range of 0 to 1 without an interval gives a step of 0.01, or 0.001 when fine.
    double step = interval > 0.0 ? interval : 0.01 * range.getLength();
    if (fine)
        step *= 0.1;

    const int code = key.getKeyCode();
    double value = slider.getValue();
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        value += step;
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        value -= step;
    else if (code == juce::KeyPress::homeKey)
        value = range.getStart();
    else if (code == juce::KeyPress::endKey)
        value = range.getEnd();
    else
        return false;

    // The value is clipped to the range, and listeners are notified synchronously before true is
    // returned.
    slider.setValue (range.clipValue (value), juce::sendNotificationSync);
    return true;
}
} // namespace keldane
