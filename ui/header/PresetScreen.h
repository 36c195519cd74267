#pragma once
// The header's one-line preset display: a left arrow, the current preset's name and a
// right arrow. The arrows (and the arrow keys) step through the presets; a click on the
// name (or Return) opens the preset menu. A warning triangle sits before the name while
// the loaded user preset's file is missing; everything dims while the menu is open.
//
//   keldane::PresetScreen screen ("preset");
//   screen.attach (controller);   // wires the four actions to the controller
//   screen.update();              // from the owner's refresh timer
//
// Zones across the width W (H = height): x < H left arrow, x > W - H right arrow,
// everything between opens the menu.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace keldane
{
class PresetBarController;

class PresetScreen : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit PresetScreen (const juce::String& name);

    void attach (PresetBarController& controller);
    void update();

    /** 1 left arrow, 2 name, 3 right arrow. */
    int zoneFor (int x) const;

    std::function<void()> onOpen, onLeft, onRight, onMenuShown;

    float fontScale = 0.67f;
    juce::Colour normalColour { 0xffb4b4b8 };
    juce::Colour hoverColour { 0xffe6e6e6 };
    juce::Colour dimColour { 0xff8f8f95 };
    juce::Colour focusColour { 0xffe8c15a };
    float strokeScale = 0.055f;
    float leftArrowInset = 0.38f;
    float rightArrowInset = 0.38f;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    const juce::String& shownText() const noexcept { return text; }
    bool isMissing() const noexcept { return missing; }
    bool isMenuShown() const noexcept { return menuShown; }
    int currentHoverZone() const noexcept { return hoverZone; }

private:
    void setHoverZone (int zone);
    juce::Colour colourFor (int zone) const;

    PresetBarController* controller = nullptr;
    bool menuShown = false;
    bool awaitingMenuClose = false;
    bool missing = false;
    bool pressed = false;
    int hoverZone = 0;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetScreen)
};
} // namespace keldane
