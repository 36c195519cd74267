#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace keldane
{
/** The component property "keldane.tooltipKey" ("" when absent). */
juce::String tooltipKey (const juce::Component& c);
void setTooltipKey (juce::Component& c, const juce::String& key);
/** "keldane.ownTooltips": the component and its children show their own tips. */
bool presentsOwnTooltips (const juce::Component& c);
/** Whether root, or something inside it other than exclude, shows tooltips. */
bool hasTooltipPresenter (const juce::Component& root, const juce::Component* exclude);

/** Where the display writes panel tips: the main panel's tooltip area implements it. */
class TooltipTarget
{
public:
    virtual ~TooltipTarget() = default;
    virtual juce::Component& targetComponent() = 0;
    virtual juce::String targetText() const = 0;
    /** Writes the text and repaints. */
    virtual void setTargetText (const juce::String& text) = 0;
};

/** Decides every 60 ms which help text is wanted and where: the panel's tooltip area for
    controls inside the panel and highlighted menu rows (after four ticks), a floating bubble
    for other components of the host (after floatDelayMs). tick() is the timer's body, so
    tests drive it directly after setting mouseProbe. */
class TooltipDisplay : private juce::Timer
{
public:
    TooltipDisplay (juce::Component& host, juce::Component& panel, TooltipTarget& area, int floatDelayMs);
    ~TooltipDisplay() override;

    void setEnabled (bool on);
    bool isEnabled() const { return enabled; }

    /** The text for a component: its key (or test id) resolved, skipping components blocked
        by a modal one; nothing inside a component that presents its own tips. */
    juce::String tipFor (juce::Component* c) const;

    void tick();
    void showInArea (const juce::String& text);
    void driveFloating (juce::Component* c, const juce::String& tip, juce::Point<int> screenPosition);

    /** The bubble. */
    struct Floating : public juce::Component
    {
        void paint (juce::Graphics& g) override;
        juce::String text;
    };
    Floating& getFloating() { return floating; }

    std::function<juce::String (const juce::String&)> resolver;

    /** What is under the mouse, and where (defaults: the main mouse source; no component for
        touch). */
    struct MouseProbe
    {
        juce::Component* component = nullptr;
        juce::Point<int> screenPosition;
    };
    std::function<MouseProbe()> mouseProbe;

private:
    void timerCallback() override { tick(); }
    void hideFloating();

    juce::Component& host;
    juce::Component& panel;
    TooltipTarget& area;
    juce::String shownText, pendingText;
    int pendingMs = 0;
    int floatDelayMs;
    Floating floating;
    bool enabled = true;
    juce::String floatText;
    juce::Component* floatComponent = nullptr;   // compared, never dereferenced
    int floatMs = 0;
};
} // namespace keldane
