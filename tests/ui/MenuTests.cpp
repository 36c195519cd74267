// Declarative menus: ids, separators, ticks, picks, test entries, auto-dismiss and placement
// of an in-editor popup on the scaled canvas.

#include "ui/kit/CanvasEditor.h"
#include "ui/kit/LookAndFeel.h"
#include "ui/kit/Menu.h"
#include "tests/support/ParameterHost.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

using namespace keldane;

namespace
{
/** The popup's rows as "id:text" (separators "-", sub-menus "[text]" then their rows). */
void describe (const juce::PopupMenu& popup, juce::StringArray& out)
{
    for (juce::PopupMenu::MenuItemIterator it (popup); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            out.add ("-");
        else if (item.isSectionHeader)
            out.add ("#" + item.text);
        else if (item.subMenu != nullptr)
        {
            out.add ("[" + item.text + (item.isTicked ? "*" : "") + "]");
            describe (*item.subMenu, out);
        }
        else
            out.add (juce::String (item.itemID) + ":" + item.text + (item.isTicked ? "*" : "") + (item.isEnabled ? "" : "~"));
    }
}
} // namespace

// Going by the expected rows, ids go only to plain items and actions, counting from 1 in
// depth-first order: A=1, B=2 inside Outer, C=3 inside Inner, D=4 and Act=5. Sub-menus, separators
// and the header take none, which leaves nextId at 6.
TEST (Menu, IdsAreDenseDepthFirstWithSeparatorsAndTicks)
{
    Menu<int> menu;
    menu.separateSubmenus = true;
    menu.tickSubmenus = true;
    // Judging by the rows below, the third argument ticks the row and the fourth enables it. So B
    // (false, false) shows as "2:B~" and C (true, true) shows as "3:C*".
    menu.item ("A", 10, false, true);
    auto& outer = menu.submenu ("Outer");
    outer.item ("B", 20, false, false);
    outer.submenu ("Inner").item ("C", 30, true, true);
    menu.submenu ("Empty");
    menu.item ("D", 40, false, true);
    menu.action ("Act", [] {}, true, true, {});
    menu.submenu ("Next");
    menu.sectionHeader ("Head");

    // A sub-menu is marked "*" only when it holds a ticked item: Outer and Inner hold C, while
    // Empty and Next hold nothing. The ticked top-level action marks no sub-menu.
    Menu<int>::Registry registry;
    juce::StringArray rows;
    describe (menu.build (registry), rows);
    EXPECT_EQ (rows, juce::StringArray ({ "1:A", "-", "[Outer*]", "2:B~", "-", "[Inner*]", "3:C*", "[Empty]", "-", "4:D",
                                          "5:Act*", "[Next]", "#Head" }));
    EXPECT_EQ (registry.nextId, 6);
    // The registry maps each id back to its value, so id 3 gives C's value of 30, and it keeps
    // actions apart under their own ids.
    EXPECT_EQ (registry.values.at (3), 30);
    EXPECT_EQ (registry.actions.count (5), 1u);

    // A ticked action ticks no sub-menu; children take the parent's flags.
    Menu<int> actions;
    actions.tickSubmenus = true;
    actions.submenu ("S").action ("x", [] {}, true, true, {});
    EXPECT_FALSE (actions.holdsTicked());
    // The sub-menu copies tickSubmenus from its parent, and matchTargetWidth stays unset because
    // the parent never set it.
    EXPECT_TRUE (actions.nodes[0].submenu->tickSubmenus);
    EXPECT_FALSE (actions.nodes[0].submenu->matchTargetWidth);
}

// The ids follow the same depth-first count: the action Run=1, X=2 (two sub-menus deep) and Y=3. A
// result of 0 is the dismissal value.
TEST (Menu, ResultsRunTheRightThingAndDismissalRunsNothing)
{
    Menu<juce::String> menu;
    int acted = 0;
    std::vector<juce::String> picked;
    menu.action ("Run", [&] { ++acted; }, true, false, {});
    menu.submenu ("A").submenu ("B").item ("X", "x-value", false, false);
    menu.separator();
    menu.item ("Y", "y-value", true, true);

    Menu<juce::String>::Registry registry;
    menu.build (registry);
    auto pick = std::function<void (const juce::String&)> ([&] (const juce::String& v) { picked.push_back (v); });

    // Only rows that can be chosen become entries, labelled with their sub-menu path joined by
    // "/". A disabled row such as X is still listed with enabled false, and its invoke still
    // passes its value to the pick.
    const auto entries = menu.entriesFor (pick, {});
    ASSERT_EQ (entries.size(), 3u);
    EXPECT_EQ (entries[0].label, "Run");
    EXPECT_EQ (entries[1].label, "A/B/X");
    EXPECT_FALSE (entries[1].enabled);
    entries[1].invoke();
    EXPECT_EQ (picked, std::vector<juce::String> { "x-value" });

    // The global entry list and the menu tip are seeded here so that the dismissal below can be
    // seen to clear both.
    e2e::MenuRegistry::instance().entries = entries;
    detail::MenuTipHolder::instance().tip = "tip";
    Menu<juce::String>::handleResult (registry, pick, 0);
    EXPECT_EQ (acted, 0);
    EXPECT_EQ (picked.size(), 1u);
    EXPECT_TRUE (e2e::MenuRegistry::instance().entries.empty());
    EXPECT_TRUE (detail::MenuTipHolder::instance().tip.isEmpty());

    // Id 1 runs the action once and id 3 picks "y-value". The unknown id 99 changes nothing, and a
    // null pick with id 3 adds nothing, so only two picks remain.
    Menu<juce::String>::handleResult (registry, pick, 1);
    Menu<juce::String>::handleResult (registry, pick, 3);
    Menu<juce::String>::handleResult (registry, pick, 99);
    Menu<juce::String>::handleResult (registry, nullptr, 3);
    EXPECT_EQ (acted, 1);
    EXPECT_EQ (picked, (std::vector<juce::String> { "x-value", "y-value" }));
}

// The watcher only closes a menu after the mouse has first been inside the window. Being over a
// popup counts as staying, even outside the window bounds. Moving the editor closes it again.
TEST (MenuAutoDismiss, ClosesOnLeavingOrMovingOnlyOnce)
{
    juce::Component editor;
    editor.setBounds (0, 0, 100, 100);
    MenuAutoDismiss watcher (editor);
    int dismissed = 0;
    juce::Point<int> mouse;
    bool overMenu = false;
    watcher.onDismiss = [&] { ++dismissed; };
    watcher.mousePosition = [&] { return mouse; };
    // The injected callbacks replace the real mouse and window queries, so each step below sets
    // the exact state that pollMouse reads.
    watcher.windowBounds = [] { return juce::Rectangle<int> (0, 0, 100, 100); };
    watcher.isOverMenu = [&] (juce::Point<int>) { return overMenu; };

    struct Step { juce::Point<int> mouse; bool overMenu; int dismissedAfter; };
    const Step steps[] = {
        { { 300, 300 }, false, 0 },   // never inside: nothing to close
        { { 50, 50 }, false, 0 },     // inside
        { { 150, 50 }, true, 0 },     // onto a popup hanging out of the window
        { { 400, 50 }, false, 1 },    // into empty desktop space: closes once
        { { 500, 50 }, false, 1 },
    };
    for (const auto& s : steps)
    {
        mouse = s.mouse;
        overMenu = s.overMenu;
        watcher.pollMouse();
        EXPECT_EQ (dismissed, s.dismissedAfter) << s.mouse.toString();
    }
    // Moving the editor is a separate trigger from the mouse, so the count goes from 1 to 2
    // without any poll.
    editor.setTopLeftPosition (5, 5);
    EXPECT_EQ (dismissed, 2);
}

TEST (MenuAutoDismiss, OutlivingItsEditorIsHarmless)
{
    auto editor = std::make_unique<juce::Component>();
    MenuAutoDismiss watcher (*editor);
    editor.reset();
    watcher.mousePosition = [] { return juce::Point<int> (10, 10); };
    // With its editor gone, the watcher reports empty window bounds instead of reading the
    // destroyed component.
    EXPECT_TRUE (watcher.windowBounds().isEmpty());
    watcher.pollMouse();   // reads nothing of the editor that went
}

namespace
{
// Finds the visible child named "menu" that the canvas popup is added under.
juce::Component* openMenuIn (juce::Component& container)
{
    for (auto* c : container.getChildren())
        if (c->getName() == "menu" && c->isVisible())
            return c;
    return nullptr;
}
} // namespace

// The popup opens as a child of the scaled surface, not as a separate window. placeOpenMenu then
// moves it so its right edge sits at the given value, or its left edge when a left value is given,
// with its top at the given y.
TEST (MenuOnCanvas, OpensInsideTheScaledSurfaceAndIsPlaced)
{
    zr_ui_test::BareCanvasEditor canvas;
    auto& editor = canvas.editor;
    editor.addToDesktop (0);
    editor.setVisible (true);
    zr_ui_test::pumpMessages (30);

    juce::Component button;
    button.setBounds (2200, 40, 160, 100);
    editor.getSurface().addAndMakeVisible (button);

    // No popup is open yet, so placement has nothing to move and returns false.
    EXPECT_FALSE (placeOpenMenu (editor.getSurface(), 197, {}, 2361));

    Menu<int> menu;
    menu.item ("Small", 1, false, true).item ("Large", 2, true, true);
    menu.action ("Manual", [] {}, true, false, "menu.manual");
    // The action is marked external, yet it still counts among the three registered entries
    // checked below.
    menu.nodes.back().external = true;
    int picked = 0;
    menu.showAsync (&button, [&] (const int& v) { picked = v; });
    // showAsync opens the popup later, so the message loop is pumped until the popup child appears
    // on the surface.
    zr_ui_test::pumpMessages (100, [&] { return openMenuIn (editor.getSurface()) != nullptr; });

    auto* popup = openMenuIn (editor.getSurface());
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getParentComponent(), &editor.getSurface());
    EXPECT_EQ (e2e::MenuRegistry::instance().entries.size(), 3u);

    ASSERT_TRUE (placeOpenMenu (editor.getSurface(), 197, {}, 2361));
    EXPECT_NEAR (popup->getBoundsInParent().getRight(), 2361, 1);
    EXPECT_NEAR (popup->getBoundsInParent().getY(), 197, 1);
    ASSERT_TRUE (placeOpenMenu (editor.getSurface(), 193, 100, 2361));   // left wins
    EXPECT_NEAR (popup->getBoundsInParent().getX(), 100, 1);

    // Painted with the palette: the menu's ground is the opaque menu colour.
    const auto image = zr_ui_test::paintToImage (*popup);
    EXPECT_EQ (zr_ui_test::pixel (image, image.getWidth() / 2, 4), juce::Colour (0xff272729));

    // Dismissing runs no pick, so picked stays 0, and the entry list is emptied, as with result 0
    // in the test above.
    juce::PopupMenu::dismissAllActiveMenus();
    zr_ui_test::pumpMessages (300, [&] { return e2e::MenuRegistry::instance().entries.empty(); });
    EXPECT_EQ (openMenuIn (editor.getSurface()), nullptr);
    EXPECT_EQ (picked, 0);
    EXPECT_TRUE (e2e::MenuRegistry::instance().entries.empty());
    editor.removeFromDesktop();
}
