/*
 * Provides the kit's popup-menu helpers. TipMenuItem draws a custom menu row through the
 * look-and-feel and, while highlighted, publishes its tip to the shared MenuTipHolder.
 * MenuAutoDismiss watches a component: it closes every active menu when that component moves or
 * resizes, or when the mouse leaves its window without moving onto a menu. placeOpenMenu
 * repositions a menu shown inside a container, and fallbackMenuParent chooses a container for
 * menus.
 */
#include "ui/kit/Menu.h"

#include "ui/kit/LookAndFeel.h"
#include "ui/kit/TestId.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace keldane
{
// Function-local static, created on first call and shared by every caller.
e2e::MenuRegistry& e2e::MenuRegistry::instance()
{
    static MenuRegistry registry;
    return registry;
}

detail::MenuTipHolder& detail::MenuTipHolder::instance()
{
    static MenuTipHolder holder;
    return holder;
}

namespace detail
{
TipMenuItem::TipMenuItem (juce::String l, juce::String tip, bool t, bool e, bool x)
    : label (std::move (l)), ticked (t), enabled (e), external (x)
{
    // The tip is stored as the item's test id. An empty tip sets no id, so paint and clearTip
    // never touch the holder.
    if (tip.isNotEmpty())
        e2e::setTestId (*this, tip);
    // Unclipped painting lets the widened area below draw beyond the item's own bounds.
    setPaintingIsUnclipped (true);
}

TipMenuItem::~TipMenuItem()
{
    clearTip();
}

void TipMenuItem::paint (juce::Graphics& g)
{
    auto area = getLocalBounds();
    // Stretches the row across the parent's full width. For example, an item at x=10 in a 200-wide
    // parent paints area x=-10, width 200.
    if (auto* parent = getParentComponent())
        area = area.withX (-getX()).withWidth (juce::jmax (0, parent->getWidth()));

    auto& lf = getLookAndFeel();
    lf.drawPopupMenuItem (g, area, false, enabled, isItemHighlighted(), ticked, false, label, {}, nullptr, nullptr);
    if (auto* kit = dynamic_cast<LookAndFeel*> (&lf); kit != nullptr && external)
        kit->drawPopupMenuExternalIcon (g, area, enabled, isItemHighlighted());

    const auto tip = e2e::testId (*this);
    if (tip.isNotEmpty())
    {
        // On unhighlight, clearTip empties the holder only if it still holds this item's tip, so a
        // tip another item just published survives.
        if (isItemHighlighted())
            MenuTipHolder::instance().tip = tip;
        else
            clearTip();
    }
}

void TipMenuItem::getIdealSize (int& width, int& height)
{
    auto& lf = getLookAndFeel();
    lf.getIdealPopupMenuItemSize (label, false, 0, width, height);
    if (auto* kit = dynamic_cast<LookAndFeel*> (&lf); kit != nullptr && external)
        width += juce::roundToInt (kit->getPopupMenuFont().getHeight() * 1.6f * 0.52f + 16.0f * kit->uiScale);
}

void TipMenuItem::clearTip()
{
    const auto tip = e2e::testId (*this);
    auto& holder = MenuTipHolder::instance();
    if (tip.isNotEmpty() && holder.tip == tip)
        holder.tip = {};
}
} // namespace detail

MenuAutoDismiss::MenuAutoDismiss (juce::Component& w) : watched (&w)
{
    // pollMouse tests each hook before calling it, so any hook can be replaced or cleared.
    onDismiss = [] { juce::PopupMenu::dismissAllActiveMenus(); };
    mousePosition = [] { return juce::Desktop::getMousePosition(); };
    windowBounds = [this]
    {
        if (watched != nullptr && watched->isShowing())
            if (auto* top = watched->getTopLevelComponent())
                return top->getScreenBounds();
        // An empty rectangle contains no point, so a hidden watched component never counts as
        // holding the mouse.
        return juce::Rectangle<int>();
    };
    // JUCE 7.0.5 has no scroll-overshoot area around its popups: over a menu means over its window.
    isOverMenu = [] (juce::Point<int> p) { return isOverFloatingMenu (p); };
    w.addComponentListener (this);
    startTimerHz (10);
}

MenuAutoDismiss::~MenuAutoDismiss()
{
    stopTimer();
    if (watched != nullptr)
        watched->removeComponentListener (this);
}

void MenuAutoDismiss::componentMovedOrResized (juce::Component&, bool, bool)
{
    if (onDismiss)
        onDismiss();
}

// Dismisses only on a transition: the mouse was in the window or over a menu, and is now over
// neither. Starting outside both does nothing.
void MenuAutoDismiss::pollMouse()
{
    if (! mousePosition || ! windowBounds)
        return;
    const auto p = mousePosition();
    if (windowBounds().contains (p))
    {
        wasInside = true;
        return;
    }
    const bool over = isOverMenu ? isOverMenu (p) : false;
    const bool previous = wasInside;
    wasInside = over;
    if (previous && ! over && onDismiss)
        onDismiss();
}

bool MenuAutoDismiss::isOverFloatingMenu (juce::Point<int> p)
{
    auto& desktop = juce::Desktop::getInstance();
    // Scans desktop windows from last to first for a visible one named "menu" under the point.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isVisible() && c->getName() == "menu"
                                                 && c->getScreenBounds().contains (p))
            return true;
    return false;
}

// Moves the first visible "menu" child so its top sits at y, aligning its left edge if given,
// otherwise its right edge. Deltas are divided by the child's scale because parent-space bounds
// include the transform; scale 2, target left 100, current 60 gives dx 20. Returns false when no
// such child exists.
bool placeOpenMenu (juce::Component& container, int y, std::optional<int> left, std::optional<int> right)
{
    for (auto* child : container.getChildren())
    {
        if (child->getName() != "menu" || ! child->isVisible())
            continue;
        const auto b = child->getBoundsInParent();
        const auto t = child->getTransform();
        float dx = 0.0f;
        if (left)
            dx = (float) (*left - b.getX()) / t.mat00;
        else if (right)
            dx = (float) (*right - b.getRight()) / t.mat00;
        const float dy = (float) (y - b.getY()) / t.mat11;
        child->setTopLeftPosition (child->getX() + juce::roundToInt (dx), child->getY() + juce::roundToInt (dy));
        return true;
    }
    return false;
}

juce::Component* fallbackMenuParent (juce::Component* target)
{
    if (target == nullptr)
        return nullptr;
    juce::Component* outermostTransformed = nullptr;
    // The outermost transformed ancestor wins, so the menu takes on its scaling.
    for (auto* c = target; c != nullptr; c = c->getParentComponent())
        if (! c->getTransform().isIdentity())
            outermostTransformed = c;
    if (outermostTransformed != nullptr)
        return outermostTransformed;
    for (auto* c = target; c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::AudioProcessorEditor*> (c) != nullptr)
            return c;
    return target->getTopLevelComponent();
}
} // namespace keldane
