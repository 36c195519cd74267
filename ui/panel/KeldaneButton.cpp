/*
 * Gives the kit's button Return and Space activation, a click that ignores host-chord presses, and
 * an accessibility handler with press and toggle actions. mouseDown records in hostChordDown
 * whether the host chord was held. mouseDrag and mouseUp then skip the base handling until mouseUp
 * clears the flag.
 */
#include "ui/panel/KeldaneButton.h"

#include "kd_ui_loader/HostChord.h"

namespace keldane
{
namespace
{
/** Press (and, for toggles, toggle) actions with the checked state. JUCE keeps its own
    button handler private, so the kit's buttons carry this small equivalent. */
class ButtonAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    ButtonAccessibilityHandler (juce::Button& b, juce::AccessibilityRole role)
        : juce::AccessibilityHandler (b, role, actionsFor (b, role)), button (b)
    {
    }

    static juce::AccessibilityActions actionsFor (juce::Button& b, juce::AccessibilityRole role)
    {
        // Both actions call triggerClick, so assistive toggling follows the same path as a mouse
        // click.
        auto actions = juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [&b] { b.triggerClick(); });
        if (role == juce::AccessibilityRole::toggleButton)
            actions.addAction (juce::AccessibilityActionType::toggle, [&b] { b.triggerClick(); });
        return actions;
    }

    juce::AccessibleState getCurrentState() const override
    {
        auto state = juce::AccessibilityHandler::getCurrentState();
        if (getRole() != juce::AccessibilityRole::toggleButton)
            return state;
        // Only the toggle role reports checkable, and checked follows getToggleState.
        state = state.withCheckable();
        return button.getToggleState() ? state.withChecked() : state;
    }

    juce::String getTitle() const override
    {
        const auto title = juce::AccessibilityHandler::getTitle();
        // Without an explicit title, the button text is announced.
        return title.isNotEmpty() ? title : button.getButtonText();
    }

private:
    juce::Button& button;
};
} // namespace

Button::Button (const juce::String& name) : juce::Button (name)
{
    setMouseClickGrabsKeyboardFocus (false);
}

void Button::mouseDown (const juce::MouseEvent& e)
{
    hostChordDown = KeldaneDigital::UILoading::isHostChord (e.mods);
    // With the host chord held, the base press is skipped, so no click fires.
    if (! hostChordDown)
        juce::Button::mouseDown (e);
}

void Button::mouseDrag (const juce::MouseEvent& e)
{
    if (! hostChordDown)
        juce::Button::mouseDrag (e);
}

void Button::mouseUp (const juce::MouseEvent& e)
{
    if (hostChordDown)
    {
        hostChordDown = false;
        return;
    }
    juce::Button::mouseUp (e);
}

bool Button::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    // Other keys, and any key while disabled, return false so the press reaches other key
    // listeners.
    if (isEnabled() && (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey))
    {
        triggerClick();
        return true;
    }
    return false;
}

std::unique_ptr<juce::AccessibilityHandler> Button::createAccessibilityHandler()
{
    // The toggle role applies to buttons that are toggleable or that toggle on click.
    const bool toggle = isToggleable() || getClickingTogglesState();
    return std::make_unique<ButtonAccessibilityHandler> (*this, toggle ? juce::AccessibilityRole::toggleButton : juce::AccessibilityRole::button);
}
} // namespace keldane
