#pragma once
// The kit's button base: Return and Space click it, presses of the host chord are
// left to the host (no click), and it reports itself to accessibility as a toggle
// button when it can be toggled.
//
//   struct MyButton : keldane::Button { void paintButton (juce::Graphics&, bool, bool) override; };

#include <juce_gui_basics/juce_gui_basics.h>

namespace keldane
{
class Button : public juce::Button
{
public:
    explicit Button (const juce::String& name);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    bool hostChordDown = false;
};
} // namespace keldane
