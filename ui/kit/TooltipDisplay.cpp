/*
 * Chooses, on a 60 ms timer, which help text to show and where: in the panel's tooltip area or in
 * a floating bubble over the host. Each tick tries the menu tip first. It then asks tipFor, which
 * walks up from the hovered component and resolves keys or test ids through resolver. showInArea
 * and driveFloating each delay a new tip by counting ticks, but clearing the area happens at once.
 */
#include "ui/kit/TooltipDisplay.h"

#include "ui/kit/Menu.h"
#include "ui/kit/TestId.h"

namespace keldane
{
juce::String tooltipKey (const juce::Component& c)
{
    return c.getProperties().getWithDefault ("keldane.tooltipKey", juce::String()).toString();
}

void setTooltipKey (juce::Component& c, const juce::String& key)
{
    static const juce::Identifier property ("keldane.tooltipKey");
    // An empty key removes the property, so tooltipKey returns its empty default.
    if (key.isEmpty())
        c.getProperties().remove (property);
    else
        c.getProperties().set (property, key);
}

bool presentsOwnTooltips (const juce::Component& c)
{
    return (bool) c.getProperties().getWithDefault ("keldane.ownTooltips", false);
}

bool hasTooltipPresenter (const juce::Component& root, const juce::Component* exclude)
{
    if (&root == exclude)
        return false;
    // A juce::TooltipWindow or the presenter flag counts; otherwise the search recurses depth
    // first, skipping exclude's whole subtree.
    if (dynamic_cast<const juce::TooltipWindow*> (&root) != nullptr
        || (bool) root.getProperties().getWithDefault ("keldane.tooltipPresenter", false))
        return true;
    for (auto* child : root.getChildren())
        if (hasTooltipPresenter (*child, exclude))
            return true;
    return false;
}

void TooltipDisplay::Floating::paint (juce::Graphics& g)
{
    getLookAndFeel().drawTooltip (g, text, getWidth(), getHeight());
}

TooltipDisplay::TooltipDisplay (juce::Component& h, juce::Component& p, TooltipTarget& a, int delayMs)
    : host (h), panel (p), area (a), floatDelayMs (delayMs)
{
    // The bubble is not hit-tested and not accessible, so it never becomes the component under the
    // mouse; addChildComponent leaves it hidden.
    floating.setInterceptsMouseClicks (false, false);
    floating.setOpaque (false);
    floating.setAccessible (false);
    floating.setAlwaysOnTop (true);
    floating.getProperties().set ("keldane.tooltipPresenter", true);
    host.addChildComponent (floating);

    // On touch the probe has no component, so tipFor yields nothing and both outputs clear.
    mouseProbe = []
    {
        MouseProbe probe;
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        if (! source.isTouch())
            probe.component = source.getComponentUnderMouse();
        probe.screenPosition = source.getScreenPosition().roundToInt();
        return probe;
    };
    startTimer (60);
}

TooltipDisplay::~TooltipDisplay()
{
    stopTimer();
    host.removeChildComponent (&floating);
}

void TooltipDisplay::setEnabled (bool on)
{
    if (on == enabled)
        return;
    enabled = on;
    floating.getProperties().set ("keldane.tooltipPresenter", on);
    if (! on)
    {
        pendingText = {};
        shownText = {};
        if (area.targetText().isNotEmpty())
            area.setTargetText ({});
        floating.setVisible (false);
    }
}

juce::String TooltipDisplay::tipFor (juce::Component* c) const
{
    // Components outside host get nothing, and so does anything under an ancestor that presents
    // its own tips.
    if (c == nullptr || ! host.isParentOf (c))
        return {};
    for (auto* p = c; p != nullptr && p != &host; p = p->getParentComponent())
        if (presentsOwnTooltips (*p))
            return {};

    for (auto* p = c; p != nullptr; p = p->getParentComponent())
    {
        if (p == &host)
            return {};
        if (p->isCurrentlyBlockedByAnotherModalComponent())
            continue;
        auto ownTip = [p]() -> juce::String
        {
            if (auto* client = dynamic_cast<juce::TooltipClient*> (p))
                return client->getTooltip();
            return {};
        };
        const auto key = tooltipKey (*p);
        const auto id = e2e::testId (*p);
        // With a key, the resolved key wins, then the TooltipClient text; failing both, the parent
        // is tried. A test id is used only when there is no key, and it never falls back to the
        // own tip. Without resolver, only own tips count.
        if (resolver && key.isNotEmpty())
        {
            if (auto text = resolver (key); text.isNotEmpty())
                return text;
            if (auto own = ownTip(); own.isNotEmpty())
                return own;
            continue;
        }
        if (resolver && id.isNotEmpty())
        {
            if (auto text = resolver (id); text.isNotEmpty())
                return text;
            continue;
        }
        if (auto own = ownTip(); own.isNotEmpty())
            return own;
    }
    return {};
}

void TooltipDisplay::hideFloating()
{
    floating.setVisible (false);
    floatComponent = nullptr;
    floatText = {};
    floatMs = 0;
}

void TooltipDisplay::tick()
{
    if (! enabled)
        return;

    const auto& menuTip = detail::MenuTipHolder::instance().tip;
    // The menu tip wins only if it resolves to text and the area is showing.
    if (menuTip.isNotEmpty() && resolver)
        if (auto text = resolver (menuTip); text.isNotEmpty() && area.targetComponent().isShowing())
        {
            showInArea (text);
            hideFloating();
            return;
        }

    const auto probe = mouseProbe ? mouseProbe() : MouseProbe {};
    const auto tip = tipFor (probe.component);
    const bool insidePanel = probe.component != nullptr && (probe.component == &panel || panel.isParentOf (probe.component));

    if (tip.isEmpty())
    {
        showInArea ({});
        hideFloating();
    }
    else if (insidePanel && area.targetComponent().isShowing())
    {
        showInArea (tip);
        hideFloating();
    }
    else
    {
        showInArea ({});
        driveFloating (probe.component, tip, probe.screenPosition);
    }
}

void TooltipDisplay::showInArea (const juce::String& s)
{
    // A new text must arrive on four consecutive calls. pendingMs goes 60, 120, 180, and the
    // fourth call finds 180, past 141, and shows it. A different text in between restarts the
    // count.
    if (s.isNotEmpty() && s != shownText)
    {
        if (s != pendingText)
        {
            pendingText = s;
            pendingMs = 60;
            return;
        }
        const int before = pendingMs;
        pendingMs += 60;
        if (before < 141)
            return;
        shownText = s;
        pendingText = {};
        if (area.targetText() != s)
            area.setTargetText (s);
        return;
    }

    // Only empty text clears what is shown, and it does so at once.
    pendingText = {};
    if (s.isNotEmpty() || shownText.isEmpty())
        return;
    shownText = {};
    if (area.targetText().isNotEmpty())
        area.setTargetText ({});
}

void TooltipDisplay::driveFloating (juce::Component* c, const juce::String& tip, juce::Point<int> screenPosition)
{
    // Any change of component or text hides the bubble and restarts the count.
    if (c != floatComponent || tip != floatText)
    {
        floatComponent = c;
        floatText = tip;
        floatMs = 0;
        floating.setVisible (false);
        return;
    }
    if (floating.isVisible())
        return;
    floatMs += 60;
    // With floatDelayMs 500, the tick that sees the change resets to 0. The next eight ticks reach
    // 480, and the ninth reaches 540 and shows the bubble.
    if (floatMs < floatDelayMs)
        return;

    floating.text = tip;
    // The look-and-feel sizes the bubble within host's local bounds.
    const auto local = host.getLocalPoint (nullptr, screenPosition);
    floating.setBounds (floating.getLookAndFeel().getTooltipBounds (tip, local, host.getLocalBounds()));
    floating.setVisible (true);
    floating.toFront (false);
    floating.repaint();
}
} // namespace keldane
