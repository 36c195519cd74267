// Dialogs, the modal overlay and the content panel: geometry, keys, clicks and answers,
// over a real canvas editor on an X display.

#include "ui/kit/CanvasEditor.h"
#include "ui/kit/CardWidgets.h"
#include "ui/kit/Dialog.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/LookAndFeel.h"
#include "tests/support/ParameterHost.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

using namespace keldane;
using zr_ui_test::pumpMessages;

namespace
{
/** An editor on the desktop, the way a host shows it. */
struct OnScreenEditor : zr_ui_test::BareCanvasEditor
{
    // Puts the editor in a real window and pumps messages for 50 ms, so it has a peer that clicks
    // can go through.
    OnScreenEditor()
    {
        editor.setTopLeftPosition (40, 40);
        editor.addToDesktop (0);
        editor.setVisible (true);
        pumpMessages (50);
    }
    // Takes the window down before the editor is destroyed.
    ~OnScreenEditor() { editor.removeFromDesktop(); }
};

/** A press and release of the left button at a point of c, through the window's peer. */
void click (juce::Component& c, juce::Point<int> local)
{
    auto* peer = c.getPeer();
    ASSERT_NE (peer, nullptr);
    // The peer takes points in its own component's coordinates, so the local point is converted
    // first.
    const auto inPeer = peer->getComponent().getLocalPoint (&c, local.toFloat());
    const auto t = juce::Time::currentTimeMillis();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, juce::ModifierKeys::leftButtonModifier,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, t);
    // The release follows 5 ms after the press with no buttons held, which completes the click.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, t + 5);
}

void clickCentre (juce::Component& c) { click (c, c.getLocalBounds().getCentre()); }

/** A key press delivered to whatever has the keyboard focus, as the peer does. */
bool pressKey (int keyCode)
{
    // Walks from the focused component up through its parents and stops at the first that handles
    // the key; returns false if none does or nothing has focus.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    for (auto* c = focused; c != nullptr; c = c->getParentComponent())
        if (c->keyPressed (juce::KeyPress (keyCode)))
            return true;
    return false;
}

// Keeps the last answer and counts the calls, so a test can check that a dialog answers exactly
// once.
struct Answer
{
    std::optional<Dialog::Result> result;
    int calls = 0;
    std::function<void (Dialog::Result)> callback()
    {
        // The callback captures this, so the Answer must outlive the dialog it is given to.
        return [this] (Dialog::Result r) { result = r; ++calls; };
    }
};

// Returns the content of the first overlay among container's children as a Dialog, or nullptr when
// no overlay is shown or its content is not a Dialog.
Dialog* shownDialog (juce::Component& container)
{
    for (auto* overlay : container.getChildren())
        if (auto* o = dynamic_cast<DialogOverlay*> (overlay))
            return dynamic_cast<Dialog*> (o->getContent());
    return nullptr;
}
} // namespace

TEST (DialogGeometry, AlertAtMinimumWidth)
{
    zor::ZorMenuLookAndFeel lf (1.0f);
    auto d = Dialog::alert ("Saved", "Done.", "OK");
    d->setLookAndFeel (&lf);
    // With a short message the content width stays at its 280 minimum; the preferred width adds 22
    // on each side, and the preferred height stacks a 22 margin, the 26 title, a 12 gap, the body,
    // a 12 gap, a 30-pixel button row and a 22 margin.
    EXPECT_EQ (d->contentWidth(), 280);
    const int body = d->bodyHeightFor (280);
    EXPECT_GT (body, 0);
    EXPECT_EQ (d->preferredSize(), juce::Point<int> (324, 22 + 26 + 12 + body + 12 + 30 + 22));

    d->setSize (324, d->preferredSize().y);
    // The close button sits 10 pixels in from the top and right (290 + 24 = 314 = 324 - 10), the
    // title gives up 16 pixels of width to it, and the button ends at 324 - 22 = 302.
    EXPECT_EQ (d->getCloseButton().getBounds(), juce::Rectangle<int> (290, 10, 24, 24));
    EXPECT_EQ (d->getTitleArea(), juce::Rectangle<int> (22, 22, 280 - 16, 26));
    EXPECT_EQ (d->getButton (0)->getRight(), 302);   // right-aligned
    d->setLookAndFeel (nullptr);
}

TEST (DialogGeometry, LongMessagesWrapAtMaximumWidthAndRowsSqueezeFromTheLeft)
{
    zor::ZorMenuLookAndFeel lf (1.0f);
    auto d = Dialog::alert ("T", juce::String::repeatedString ("word ", 60), "OK");
    d->setLookAndFeel (&lf);
    // A long message takes the 460 maximum and wraps to more than two 15-pixel lines.
    EXPECT_EQ (d->contentWidth(), 460);
    EXPECT_GT (d->bodyHeightFor (460), 2 * 15);

    auto centred = Dialog::confirm ("A title", "Message", "Delete", "Cancel");
    centred->setLookAndFeel (&lf);
    centred->metrics.alignment = 1;
    centred->setSize (400, centred->preferredSize().y);
    // With alignment 1 the title is inset 16 more on each side, 38 from the left and 400 - 44 - 32
    // = 324 wide, and the buttons are centred to within a pixel.
    EXPECT_EQ (centred->getTitleArea().getX(), 22 + 16);
    EXPECT_EQ (centred->getTitleArea().getWidth(), 400 - 44 - 32);
    const int left = centred->getButton (0)->getX(), right = 400 - centred->getButton (1)->getRight();
    EXPECT_NEAR (left, right, 1);

    std::vector<Dialog::ButtonSpec> four { { "First button", 1 }, { "Second button", 1 }, { "Third button", 1 }, { "Fourth button", 0 } };
    Dialog wide ("", "", four);
    wide.setLookAndFeel (&lf);
    wide.setSize (200, 100);
    // Four buttons in a 200-wide dialog: the last still ends 22 from the right edge, at 178, and
    // the first is squeezed to under 76 pixels without going negative.
    EXPECT_EQ (wide.getButton (3)->getRight(), 178);
    EXPECT_GE (wide.getButton (0)->getWidth(), 0);
    EXPECT_LT (wide.getButton (0)->getWidth(), 76);
    wide.setLookAndFeel (nullptr);
    centred->setLookAndFeel (nullptr);
    d->setLookAndFeel (nullptr);
}

TEST (DialogGeometry, PromptWidthFollowsItsCharacters)
{
    zor::ZorMenuLookAndFeel lf (1.0f);
    auto p = Dialog::prompt ("Name", "", "Lead", "Save", "Cancel", 24);
    p->setLookAndFeel (&lf);
    juce::Label probe;
    // The expected width is that of 24 zeros in the 15-pixel label font plus 16, clamped to the
    // 280 to 460 range.
    const auto zeros = Dialog::textWidth (lf.getLabelFont (probe).withHeight (15.0f), juce::String::repeatedString ("0", 24)) + 16;
    EXPECT_EQ (p->contentWidth(), juce::jlimit (280, 460, zeros));
    p->setLookAndFeel (nullptr);
}

TEST (ContentPanelGeometry, SizesAroundItsContent)
{
    // The 540 by 480 content gets 22 on each side, 584 wide; in a 700-high parent the panel is 602
    // high, while in a 500-high parent it stops at 452 and scrolls, which adds the scroll bar's
    // width. Either way the panel is centred in its parent.
    for (auto [parentHeight, expectedHeight, scrolls] : { std::tuple { 700, 602, false }, std::tuple { 500, 452, true } })
    {
        juce::Component parent;
        parent.setSize (900, parentHeight);
        auto content = std::make_unique<juce::Component>();
        content->setSize (540, 480);
        ContentPanel panel ("Audio", std::move (content));
        parent.addAndMakeVisible (panel);
        panel.layoutToContent();
        EXPECT_EQ (panel.getHeight(), expectedHeight);
        EXPECT_EQ (panel.getWidth(), 584 + (scrolls ? panel.getViewport().getScrollBarThickness() : 0));
        EXPECT_EQ (panel.getBounds().getCentre(), juce::Point<int> (450, parentHeight / 2));
    }
}

TEST (DialogOnCanvas, KeysAndClicksGiveTheRightAnswer)
{
    OnScreenEditor screen;
    auto* layer = screen.editor.dialogContainer();

    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<Dialog>()> make;
        std::function<void (Dialog&)> act;
        int index, role;
        bool accepted;
        juce::String text;
    };
    // The expected values show the button order: the cancelling button is index 0 with role 1 and
    // the action is index 1, with role 0 for a confirm and 2 for a destructive one; an alert
    // dismissed by Escape answers index -1 with role 3, and only a prompt returns text.
    const Case cases[] = {
        { "confirm+Return", [] { return Dialog::confirm ("Delete", "Sure?", "Delete", "Cancel"); },
          [] (Dialog&) { pressKey (juce::KeyPress::returnKey); }, 1, 0, true, {} },
        { "confirm+Escape", [] { return Dialog::confirm ("Delete", "Sure?", "Delete", "Cancel"); },
          [] (Dialog&) { pressKey (juce::KeyPress::escapeKey); }, 0, 1, false, {} },
        { "confirm+cross", [] { return Dialog::confirm ("Delete", "Sure?", "Delete", "Cancel"); },
          [] (Dialog& d) { clickCentre (d.getCloseButton()); }, 0, 1, false, {} },
        { "alert+Escape", [] { return Dialog::alert ("Note", "Text", "OK"); },
          [] (Dialog&) { pressKey (juce::KeyPress::escapeKey); }, -1, 3, false, {} },
        { "destructive+click", [] { return Dialog::destructive ("Delete", "Sure?", "Delete", "Cancel"); },
          [] (Dialog& d) { clickCentre (*d.getButton (1)); }, 1, 2, true, {} },
        { "prompt+Return", [] { return Dialog::prompt ("Name", "New name", "Lead", "Save", "Cancel", 24); },
          [] (Dialog& d) { d.getInput()->setText ("Bass"); pressKey (juce::KeyPress::returnKey); }, 1, 0, true, "Bass" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Answer answer;
        // The options' second field is false, so backdrop clicks do not dismiss; the short pump
        // lets the overlay's pending messages run before the key or click arrives.
        Dialog::showOverlay (layer, c.make(), answer.callback(), { 0.65f, false });
        auto* dialog = shownDialog (*layer);
        ASSERT_NE (dialog, nullptr);
        pumpMessages (30);
        c.act (*dialog);
        // Waits up to 100 ms for the overlay to go, then checks that the callback ran once with
        // the case's answer.
        pumpMessages (100, [&] { return shownDialog (*layer) == nullptr; });
        ASSERT_TRUE (answer.result.has_value());
        EXPECT_EQ (answer.calls, 1);
        EXPECT_EQ (answer.result->index, c.index);
        EXPECT_EQ (answer.result->role, c.role);
        EXPECT_EQ (answer.result->accepted, c.accepted);
        EXPECT_EQ (answer.result->text, c.text);
        EXPECT_EQ (shownDialog (*layer), nullptr);
    }
}

TEST (DialogOnCanvas, DestructiveIgnoresReturnAndMessageBackdropIgnoresClicks)
{
    OnScreenEditor screen;
    auto* layer = screen.editor.dialogContainer();
    Answer answer;
    Dialog::showOverlay (layer, Dialog::destructive ("Delete", "Sure?", "Delete", "Cancel"), answer.callback(), { 0.65f, false });
    auto* dialog = shownDialog (*layer);
    ASSERT_NE (dialog, nullptr);
    pumpMessages (30);
    // A destructive dialog consumes Return without answering, and a backdrop click is ignored, so
    // the dialog is still shown with no answer.
    EXPECT_TRUE (dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    click (*layer, { 5, 5 });   // the dimmed backdrop of a message dialog
    pumpMessages (50);
    EXPECT_FALSE (answer.result.has_value());
    EXPECT_NE (shownDialog (*layer), nullptr);

    // The card stays centred when the window resizes.
    screen.editor.setSize (1215, 475);
    pumpMessages (20);
    // After the resize the overlay still fills the layer and the card stays at its centre.
    const auto overlayCentre = dialog->getParentComponent()->getLocalBounds().getCentre();
    EXPECT_NEAR (dialog->getBounds().getCentreX(), overlayCentre.x, 1);
    EXPECT_EQ (dialog->getParentComponent()->getBounds(), layer->getLocalBounds());

    // Painted: the dimmed backdrop and the card fill in the palette's background colour.
    const auto image = zr_ui_test::paintToImage (*layer);
    // Samples 8 pixels above the card's bottom, inside the card, and a point near the layer's
    // corner, which lies on the backdrop.
    const auto fill = zr_ui_test::pixel (image, dialog->getBounds().getCentreX(), dialog->getBottom() - 8);
    EXPECT_EQ (fill, juce::Colour (0xff1b1b1d));
    EXPECT_EQ (zr_ui_test::pixel (image, 2, 2), juce::Colours::black);

    // Button 0 is the cancelling button, so the answer's role is 1.
    clickCentre (*dialog->getButton (0));
    pumpMessages (100, [&] { return shownDialog (*layer) == nullptr; });
    ASSERT_TRUE (answer.result.has_value());
    EXPECT_EQ (answer.result->role, 1);
}

TEST (DialogOnCanvas, OutsideClickDismissesWhenAllowedAndAParentGoingTakesTheOverlay)
{
    OnScreenEditor screen;
    auto* layer = screen.editor.dialogContainer();
    Answer answer;
    // With the second option true, a click outside the card dismisses it and answers like the
    // cancelling button, index 0.
    Dialog::showOverlay (layer, Dialog::confirm ("Q", "?", "Yes", "No"), answer.callback(), { 0.65f, true });
    pumpMessages (30);
    click (*layer, { 3, 3 });
    pumpMessages (100, [&] { return shownDialog (*layer) == nullptr; });
    ASSERT_TRUE (answer.result.has_value());
    EXPECT_EQ (answer.result->index, 0);

    // A null parent shows nothing and never answers.
    Answer none;
    // The dialog is dropped and the callback never runs.
    Dialog::showOverlay (nullptr, Dialog::alert ("T", "M", "OK"), none.callback(), {});
    EXPECT_FALSE (none.result.has_value());

    // An overlay whose parent is deleted goes with it and answers nothing.
    Answer orphan;
    {
        juce::Component parent;
        parent.setSize (400, 300);
        Dialog::showOverlay (&parent, Dialog::alert ("T", "M", "OK"), orphan.callback(), {});
        // The overlay is the parent's only child; when the parent is destroyed at the end of the
        // block the overlay goes with it, and pumping afterwards shows that no answer arrives.
        EXPECT_EQ (parent.getNumChildComponents(), 1);
    }
    pumpMessages (20);
    EXPECT_FALSE (orphan.result.has_value());
}

TEST (ContentOverlay, EveryWayOfClosingRunsTheCompletionOnce)
{
    OnScreenEditor screen;
    auto* layer = screen.editor.dialogContainer();
    // Finds the content panel of the shown overlay, or nullptr once it is gone.
    auto panelOf = [layer]() -> ContentPanel*
    {
        for (auto* c : layer->getChildren())
            if (auto* o = dynamic_cast<DialogOverlay*> (c))
                return dynamic_cast<ContentPanel*> (o->getContent());
        return nullptr;
    };
    // Escape, the Done button and a click on the backdrop, which the options allow to dismiss.
    const std::function<void (ContentPanel&)> closers[] = {
        [] (ContentPanel&) { pressKey (juce::KeyPress::escapeKey); },
        [] (ContentPanel& p) { clickCentre (p.getDoneButton()); },
        [layer] (ContentPanel&) { click (*layer, { 2, 2 }); },
    };
    for (const auto& close : closers)
    {
        int done = 0;
        auto content = std::make_unique<juce::Component>();
        content->setSize (300, 200);
        Dialog::showContentOverlay (layer, "Audio", std::move (content), [&done] { ++done; }, { 0.65f, true });
        auto* panel = panelOf();
        ASSERT_NE (panel, nullptr);
        pumpMessages (30);
        close (*panel);
        pumpMessages (100, [&] { return panelOf() == nullptr; });
        EXPECT_EQ (panelOf(), nullptr);
        // Each way of closing must run the completion exactly once.
        EXPECT_EQ (done, 1);
    }
}

namespace
{
struct RingButton : juce::Component
{
    RingButton() { setWantsKeyboardFocus (true); }
    // Passes the focus cause to FocusRing, so the ring can tell keyboard focus from a click.
    void focusGained (FocusChangeType cause) override { FocusRing::sourced (*this, cause); }
};
} // namespace

TEST (FocusRing, FollowsTabAndClick)
{
    OnScreenEditor screen;
    RingButton a, b;
    a.setBounds (10, 10, 60, 30);
    b.setBounds (100, 10, 60, 30);
    screen.editor.addAndMakeVisible (a);
    screen.editor.addAndMakeVisible (b);
    pumpMessages (20);

    // The ring follows the input mode: a direct grab keeps the current mode, Tab switches to
    // keyboard mode and a click switches back to mouse mode; only the focused component shows it.
    a.grabKeyboardFocus();   // direct: keeps the mode (mouse, at first)
    EXPECT_FALSE (FocusRing::isVisible (a));
    a.moveKeyboardFocusToSibling (true);   // Tab
    EXPECT_TRUE (b.hasKeyboardFocus (false));
    EXPECT_TRUE (FocusRing::isVisible (b));
    EXPECT_FALSE (FocusRing::isVisible (a));   // no focus, whatever its property says
    a.grabKeyboardFocus();   // direct again: keyboard mode stays
    EXPECT_TRUE (FocusRing::isVisible (a));
    clickCentre (b);
    pumpMessages (10);
    EXPECT_TRUE (b.hasKeyboardFocus (false));
    EXPECT_FALSE (FocusRing::isVisible (b));

    // Never told the cause: shown only when clicks cannot have given the focus.
    juce::Component plain;
    plain.setWantsKeyboardFocus (true);
    plain.setBounds (200, 10, 20, 20);
    screen.editor.addAndMakeVisible (plain);
    plain.grabKeyboardFocus();
    // plain never calls FocusRing::sourced, so its ring depends only on whether a click could have
    // focused it.
    EXPECT_FALSE (FocusRing::isVisible (plain));
    plain.setMouseClickGrabsKeyboardFocus (false);
    EXPECT_TRUE (FocusRing::isVisible (plain));
}
