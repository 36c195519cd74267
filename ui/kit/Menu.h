#pragma once

#include "ui/kit/MenuPresentation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace keldane
{
namespace e2e
{
/** One pickable row of the open menu as test commands see it ("Sub/Row" labels). */
struct MenuEntry
{
    juce::String label;
    std::function<void()> invoke;
    bool enabled = true;
};

/** The rows of the popup that is open now (empty when none is). */
struct MenuRegistry
{
    std::vector<MenuEntry> entries;
    static MenuRegistry& instance();
};
} // namespace e2e

namespace detail
{
/** The tip of the highlighted tip row of the open menu ("" when none). */
struct MenuTipHolder
{
    juce::String tip;
    static MenuTipHolder& instance();
};

/** A menu row that carries a tooltip (kept as its test id) or an external-link mark. */
class TipMenuItem : public juce::PopupMenu::CustomComponent
{
public:
    TipMenuItem (juce::String label, juce::String tip, bool ticked, bool enabled, bool external);
    ~TipMenuItem() override;

    void paint (juce::Graphics& g) override;
    void getIdealSize (int& width, int& height) override;
    /** Lets go of the tip holder when it holds this row's tip. */
    void clearTip();

    juce::String label;
    bool ticked, enabled, external;
};
} // namespace detail

/** Closes open menus when the watched editor moves or resizes, or when the mouse, having
    been inside the window or over a menu, is outside both. pollMouse is the 10 Hz tick; tests
    call it directly after replacing mousePosition, windowBounds and isOverMenu. */
class MenuAutoDismiss : private juce::ComponentListener, private juce::Timer
{
public:
    explicit MenuAutoDismiss (juce::Component& watched);
    ~MenuAutoDismiss() override;

    void pollMouse();
    /** True over a visible desktop window named "menu" (a framework popup). */
    static bool isOverFloatingMenu (juce::Point<int> screenPoint);

    std::function<void()> onDismiss;
    std::function<juce::Point<int>()> mousePosition;
    std::function<juce::Rectangle<int>()> windowBounds;
    std::function<bool (juce::Point<int>)> isOverMenu;

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override;
    void timerCallback() override { pollMouse(); }

    juce::Component::SafePointer<juce::Component> watched;
    bool wasInside = false;
};

/** Moves the open in-editor popup (the container's first visible child named "menu") so its
    top is at y and its left (or else right) edge at the given container position. False when
    no popup is open. */
bool placeOpenMenu (juce::Component& container, int y, std::optional<int> left, std::optional<int> right);

/** The parent of an in-editor popup when the presentation gives no container. */
juce::Component* fallbackMenuParent (juce::Component* target);

/** A popup menu declared as a small tree; T is what a picked value row hands back.
        Menu<int> m;
        m.item ("Small", 1, current == 1, true).item ("Large", 2, current == 2, true);
        m.submenu ("More").action ("Reset", [&] { reset(); }, true, false, {});
        m.showAsync (button, [&] (const int& v) { choose (v); }); */
template <typename T>
class Menu
{
public:
    static constexpr int itemKind = 0, actionKind = 1, separatorKind = 2, headerKind = 3, submenuKind = 4;

    struct Node
    {
        int kind = itemKind;
        juce::String label;
        T value {};
        bool ticked = false;
        bool enabled = true;
        juce::String tooltip;
        bool external = false;
        std::function<void()> action;
        std::unique_ptr<Menu<T>> submenu;
    };

    struct Registry
    {
        int nextId = 1;
        std::map<int, T> values;
        std::map<int, std::function<void()>> actions;
    };

    std::vector<Node> nodes;
    bool matchTargetWidth = false;
    bool separateSubmenus = false;
    bool tickSubmenus = false;

    Menu& action (juce::String label, std::function<void()> fn, bool enabled, bool ticked, juce::String tooltip)
    {
        Node n;
        n.kind = actionKind;
        n.label = std::move (label);
        n.action = std::move (fn);
        n.enabled = enabled;
        n.ticked = ticked;
        n.tooltip = std::move (tooltip);
        nodes.push_back (std::move (n));
        return *this;
    }

    Menu& item (juce::String label, T value, bool ticked, bool enabled)
    {
        Node n;
        n.kind = itemKind;
        n.label = std::move (label);
        n.value = std::move (value);
        n.ticked = ticked;
        n.enabled = enabled;
        nodes.push_back (std::move (n));
        return *this;
    }

    Menu& separator()
    {
        Node n;
        n.kind = separatorKind;
        nodes.push_back (std::move (n));
        return *this;
    }

    Menu& sectionHeader (juce::String text)
    {
        Node n;
        n.kind = headerKind;
        n.label = std::move (text);
        nodes.push_back (std::move (n));
        return *this;
    }

    /** Appends a submenu row and returns its (empty) child to fill. */
    Menu& submenu (juce::String label)
    {
        Node n;
        n.kind = submenuKind;
        n.label = std::move (label);
        n.submenu = std::make_unique<Menu<T>>();
        n.submenu->separateSubmenus = separateSubmenus;
        n.submenu->tickSubmenus = tickSubmenus;
        nodes.push_back (std::move (n));
        return *nodes.back().submenu;
    }

    bool holdsTicked() const
    {
        for (const auto& n : nodes)
            if ((n.kind == itemKind && n.ticked) || (n.kind == submenuKind && n.submenu != nullptr && n.submenu->holdsTicked()))
                return true;
        return false;
    }

    /** The popup with ids dense from registry.nextId, depth first in declaration order. */
    juce::PopupMenu build (Registry& registry) const
    {
        juce::PopupMenu popup;
        int previous = separatorKind;
        for (const auto& n : nodes)
        {
            if (separateSubmenus && ((previous == itemKind && n.kind == submenuKind) || (previous == submenuKind && n.kind == itemKind)))
                popup.addSeparator();

            switch (n.kind)
            {
                case itemKind:
                {
                    const int id = registry.nextId++;
                    registry.values[id] = n.value;
                    popup.addItem (id, n.label, n.enabled, n.ticked);
                    break;
                }
                case actionKind:
                {
                    const int id = registry.nextId++;
                    registry.actions[id] = n.action;
                    if (n.tooltip.isEmpty() && ! n.external)
                        popup.addItem (id, n.label, n.enabled, n.ticked);
                    else
                        popup.addCustomItem (id, std::make_unique<detail::TipMenuItem> (n.label, n.tooltip, n.ticked, n.enabled, n.external),
                                             nullptr, juce::String());
                    break;
                }
                case separatorKind: popup.addSeparator(); break;
                case headerKind: popup.addSectionHeader (n.label); break;
                case submenuKind:
                {
                    auto child = n.submenu != nullptr ? n.submenu->build (registry) : juce::PopupMenu();
                    const bool tick = tickSubmenus && n.submenu != nullptr && n.submenu->holdsTicked();
                    popup.addSubMenu (n.label, std::move (child), true, nullptr, tick, 0);
                    break;
                }
                default: break;
            }
            previous = n.kind;
        }
        return popup;
    }

    std::vector<e2e::MenuEntry> entriesFor (const std::function<void (const T&)>& onPick, const juce::String& prefix) const
    {
        std::vector<e2e::MenuEntry> out;
        for (const auto& n : nodes)
        {
            if (n.kind == submenuKind && n.submenu != nullptr)
            {
                auto sub = n.submenu->entriesFor (onPick, prefix + n.label + "/");
                std::move (sub.begin(), sub.end(), std::back_inserter (out));
            }
            else if (n.kind == actionKind)
                out.push_back ({ prefix + n.label, n.action, n.enabled });
            else if (n.kind == itemKind)
                out.push_back ({ prefix + n.label, [pick = onPick, value = n.value] { if (pick) pick (value); }, n.enabled });
        }
        return out;
    }

    /** What the popup's callback does with a result id: nothing below 1 (dismissed). */
    static void handleResult (const Registry& registry, const std::function<void (const T&)>& onPick, int id)
    {
        e2e::MenuRegistry::instance().entries.clear();
        detail::MenuTipHolder::instance().tip = {};
        if (id < 1)
            return;
        if (auto a = registry.actions.find (id); a != registry.actions.end())
        {
            if (a->second)
                a->second();
        }
        else if (auto v = registry.values.find (id); v != registry.values.end() && onPick)
            onPick (v->second);
    }

    /** Shows the popup (inside the editor the target sits in, unless told otherwise). */
    void showAsync (juce::Component* target, std::function<void (const T&)> onPick,
                    std::optional<MenuStyle> style = {}, juce::Component* container = nullptr) const
    {
        MenuStyle resolved = style.value_or (MenuStyle::inEditor);
        if (auto* presentation = MenuPresentation::findFor (target))
        {
            if (! style)
                resolved = presentation->menuStyle();
            if (container == nullptr)
                container = presentation->menuContainer();
        }
        showResolved (target, std::move (onPick), resolved, container);
    }

    void showResolved (juce::Component* target, std::function<void (const T&)> onPick,
                       MenuStyle style, juce::Component* container) const
    {
        auto registry = std::make_shared<Registry>();
        detail::MenuTipHolder::instance().tip = {};
        auto popup = build (*registry);
        if (target != nullptr)
            popup.setLookAndFeel (&target->getLookAndFeel());
        e2e::MenuRegistry::instance().entries = entriesFor (onPick, {});

        auto options = juce::PopupMenu::Options().withTargetComponent (target).withMaximumNumColumns (1);
        juce::Component* parent = nullptr;
        if (style == MenuStyle::inEditor)
        {
            parent = container != nullptr ? container : fallbackMenuParent (target);
            if (parent != nullptr)
                options = options.withParentComponent (parent);
        }
        if (target != nullptr && matchTargetWidth)
        {
            const int width = parent != nullptr ? parent->getLocalArea (target, target->getLocalBounds()).getWidth()
                                                : target->getScreenBounds().getWidth();
            options = options.withMinimumWidth (width);
        }
        popup.showMenuAsync (options, [registry, onPick] (int id) { handleResult (*registry, onPick, id); });
    }
};
} // namespace keldane
