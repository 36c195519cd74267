// The settings card: layout, rows and links, hover tips, footer actions and closing, shown
// over a canvas editor.

#include "ui/kit/CanvasEditor.h"
#include "ui/kit/LookAndFeel.h"
#include "ui/kit/SettingsCard.h"
#include "ui/kit/TestId.h"
#include "tests/support/ParameterHost.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

using namespace keldane;
using zr_ui_test::pumpMessages;

namespace
{
// Plain fields that the spec's getters and setters capture by reference, so a Values must outlive
// every card built from it. The two counters record how often the footer button and the text link
// have run.
struct Values
{
    // lowLatencyDefault holds the value the low latency row compares against, and the row reads as
    // default while the two are equal.
    bool tooltips = true, showValues = false, lowLatency = false, lowLatencyDefault = false;
    int actionRuns = 0, linkRuns = 0;
};

// The get and set lambdas capture the referenced bool, not a copy, so flipping the row writes
// straight into the caller's variable. The tip is a key looked up through spec.tipText, not the
// shown text.
SettingsSwitch switchRow (const char* label, bool& value, const char* tip)
{
    SettingsSwitch s;
    s.label = label;
    s.get = [&value] { return value; };
    s.set = [&value] (bool v) { value = v; };
    s.tipKey = tip;
    return s;
}

// Gives five rows: three under Display and two under Audio. Version sets only valueText, with no
// get or set, which makes it a text row. Low latency adds isDefault and makeDefault, which gives
// it a make-default link. Spare reuses showValues and has an empty tip key. Both footer actions
// are filled in.
SettingsSpec productLikeSpec (Values& v)
{
    SettingsSpec spec;
    spec.title = "Settings";
    auto lowLatency = switchRow ("Low Latency / CPU Mode", v.lowLatency, "tip.lowLatency");
    lowLatency.isDefault = [&v] { return v.lowLatency == v.lowLatencyDefault; };
    lowLatency.makeDefault = [&v] { v.lowLatencyDefault = v.lowLatency; };
    SettingsSwitch version;
    version.label = "Version";
    version.valueText = [] { return juce::String ("1.0.0"); };
    spec.sections = { { "Display", { switchRow ("Tooltips", v.tooltips, "tip.tooltips"), switchRow ("Show Values", v.showValues, "tip.values"),
                                     version } },
                      { "Audio", { lowLatency, switchRow ("Spare", v.showValues, "") } } };
    spec.action = SettingsAction { "Reset All", [&v] { ++v.actionRuns; }, "tip.reset" };
    spec.textAction = SettingsAction { "Audio Settings...", [&v] { ++v.linkRuns; }, "" };
    // Any key other than the three listed, including the reset tip's key, gives an empty String.
    spec.tipText = [] (const juce::String& key) -> juce::String
    {
        if (key == "tip.tooltips") return "Shows help texts.";
        if (key == "tip.values") return "Shows knob values.";
        if (key == "tip.lowLatency") return "Lower latency, more CPU.";
        return {};
    };
    spec.makeDefaultTipKey = "tip.tooltips";
    return spec;
}

// Depth-first, the root before its children. Returns the first component whose test id matches, or
// null.
juce::Component* findById (juce::Component& root, const juce::String& id)
{
    if (e2e::testId (root) == id)
        return &root;
    for (auto* c : root.getChildren())
        if (auto* found = findById (*c, id))
            return found;
    return nullptr;
}

// Sends a left press and, 5 ms later, a release through the window's peer, at the component's
// centre converted to the peer component's coordinates. The events therefore go through JUCE's
// normal hit testing. A failed ASSERT_NE here returns only from this helper, not from the calling
// test.
void click (juce::Component& c)
{
    auto* peer = c.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto p = peer->getComponent().getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat());
    const auto t = juce::Time::currentTimeMillis();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, juce::ModifierKeys::leftButtonModifier,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, t);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, t + 5);
}

// The editor is put on the desktop so its components get a peer, which click needs, and a few
// pumped messages let the window settle.
struct Fixture : zr_ui_test::BareCanvasEditor
{
    Fixture()
    {
        editor.addToDesktop (0);
        editor.setVisible (true);
        pumpMessages (30);
    }
    ~Fixture() { editor.removeFromDesktop(); }

    // Each call builds a fresh spec bound to this fixture's values. showSettings puts the card
    // under the editor's dialog container and returns it.
    SettingsCard* open()
    {
        return showSettings (editor.dialogContainer(), productLikeSpec (values), SettingsCardMetrics {});
    }
    // True while any component under the editor carries the "dialog" test id, so it turns false
    // once that component is removed.
    bool cardOpen() { return findById (editor, "dialog") != nullptr; }

    Values values;
};
} // namespace

// An empty spec gives the base size: 280 wide, and a height of fixed paddings plus two tip lines.
// Each tip line is the 14-point font height times 1.4, rounded up. For a font height of 16 that is
// ceil(22.4) = 23, so the height is 20 + 30 + 14 + 18 + 2 + 22 + 46 + 20 = 172.
TEST (SettingsCardLayout, ColumnsRowsAndFooter)
{
    zor::ZorMenuLookAndFeel lf (1.0f);
    SettingsCard empty (SettingsSpec {}, SettingsCardMetrics {});
    empty.setLookAndFeel (&lf);
    EXPECT_EQ (empty.getWidth(), 280);
    const float tipLine = std::ceil (empty.font (14, false).getHeight() * 1.4f);
    EXPECT_EQ (empty.getHeight(), juce::roundToInt (20 + 30 + 14 + 18 + 2 + 22 + 2 * tipLine + 20));
    empty.setLookAndFeel (nullptr);

    Values v;
    SettingsCard card (productLikeSpec (v), SettingsCardMetrics {});
    card.setLookAndFeel (&lf);
    // Five rows: three in Display plus two in Audio.
    ASSERT_EQ (card.rowCount(), 5u);
    const float column = card.getColumnWidth();
    EXPECT_GE (column, 228.0f);
    // Two 26-pixel side margins, two columns and a 30-pixel gap between them.
    EXPECT_EQ (card.getWidth(), juce::roundToInt (2 * 26 + 2 * column + 30));
    EXPECT_EQ (card.rowAt (0)->getHeight(), 50);   // one row has a link: every row is 50 high
    // Rows fill column by column. Row 2 is the third row of the first column, below two 50-high
    // rows, and row 3 starts the second column.
    EXPECT_EQ (card.rowAt (2)->getY(), 20 + 30 + 14 + 18 + 2 + 2 * 50);
    EXPECT_EQ (card.rowAt (3)->getX(), juce::roundToInt (26 + column + 30));
    // As the expected ids show, an id is built from the label in lower case, with runs of other
    // characters turned into single hyphens; a link adds ".makeDefault".
    EXPECT_EQ (e2e::testId (*card.rowAt (3)), "settings.low-latency-cpu-mode");
    EXPECT_EQ (e2e::testId (*card.rowAt (3)->getLink()), "settings.low-latency-cpu-mode.makeDefault");
    EXPECT_EQ (e2e::testId (*card.getTextLink()), "settings.audio-settings");
    EXPECT_EQ (e2e::testId (*card.getActionButton()), "settings.reset-all");
    EXPECT_TRUE ((bool) card.getProperties()["keldane.ownTooltips"]);

    // Both actions: the link in the lower right corner, the button 4 above it, the tip area left.
    auto* link = card.getTextLink();
    // The text link sits in the lower right corner, inside the 20 bottom padding and the 26 side
    // margin.
    EXPECT_EQ (link->getHeight(), 34);
    EXPECT_EQ (link->getBottom(), card.getHeight() - 20);
    EXPECT_EQ (link->getRight(), card.getWidth() - 26);
    EXPECT_EQ (card.getActionButton()->getBottom(), link->getY() - 4);
    // The tip area stops 16 pixels left of the link, allowing one pixel for rounding.
    EXPECT_NEAR (card.getTipArea().getRight(), (float) link->getX() - 16, 1.0f);
    card.setLookAndFeel (nullptr);
}

TEST (SettingsCardOnCanvas, RowsSwitchAndPaintTheirState)
{
    Fixture f;
    auto* card = f.open();
    ASSERT_NE (card, nullptr);
    pumpMessages (30);
    EXPECT_TRUE (f.cardOpen());
    // The card is wrapped once inside the dialog container, so its grandparent is the container.
    EXPECT_EQ (card->getParentComponent()->getParentComponent(), f.editor.dialogContainer());

    auto* showValues = card->rowAt (1);
    EXPECT_FALSE (showValues->getToggleState());
    // The click goes through the peer, so the row's own mouse handling calls the spec's set and
    // repaints its toggle state.
    click (*showValues);
    EXPECT_TRUE (f.values.showValues);
    EXPECT_TRUE (showValues->getToggleState());

    // Painted: the "on" track in the activate green, the "off" track as a faint text tint.
    const auto image = zr_ui_test::paintToImage (*showValues);
    // The samples are taken 32 and 4 pixels in from the right edge, on the vertical middle. With
    // the switch on, the right-end sample lands on the knob. pixel() folds alpha over black before
    // comparing.
    const int trackX = showValues->getWidth() - 32, midY = showValues->getHeight() / 2;
    EXPECT_EQ (zr_ui_test::pixel (image, trackX + 4, midY), juce::Colour (0xff467450));
    EXPECT_EQ (zr_ui_test::pixel (image, showValues->getWidth() - 4, midY), juce::Colour (0xfff4f4f4));   // the knob, at the right end

    // A getter changed elsewhere shows at the next refresh; a text row ignores clicks.
    f.values.tooltips = false;
    // refresh reads every getter again, so a value changed outside the card only shows after this
    // call.
    card->refresh();
    EXPECT_FALSE (card->rowAt (0)->getToggleState());
    click (*card->rowAt (2));

    // Keys on a focused row flip it; a disabled row leaves the key alone.
    card->rowAt (0)->grabKeyboardFocus();
    // keyPressed reports the key as handled. The flip may arrive later, so the loop pumps for up
    // to 50 steps until tooltips reads true.
    EXPECT_TRUE (card->rowAt (0)->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    pumpMessages (50, [&] { return f.values.tooltips; });
    EXPECT_TRUE (f.values.tooltips);
    card->rowAt (0)->setEnabled (false);
    EXPECT_FALSE (card->rowAt (0)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));

    // The make-default link: acts, then reads "Default" and does nothing more.
    f.values.lowLatency = true;
    card->refresh();
    click (*card->rowAt (3)->getLink());
    EXPECT_TRUE (f.values.lowLatencyDefault);
    f.values.lowLatencyDefault = false;
    f.values.lowLatency = false;
    click (*card->rowAt (3)->getLink());
    EXPECT_FALSE (f.values.lowLatencyDefault);

    click (*card->getTextLink());   // the card stays open
    EXPECT_EQ (f.values.linkRuns, 1);
    EXPECT_TRUE (f.cardOpen());

    // Escape is handled at once, but the card may be removed later, hence the wait.
    EXPECT_TRUE (card->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    pumpMessages (100, [&] { return ! f.cardOpen(); });
    EXPECT_FALSE (f.cardOpen());
}

TEST (SettingsCardOnCanvas, FooterButtonClosesThenRunsAndOutsideClickCloses)
{
    Fixture f;
    auto* card = f.open();
    pumpMessages (30);
    click (*card->getActionButton());
    // The footer button closes the card first and posts its callback, so the count is still 0
    // straight after the click.
    EXPECT_EQ (f.values.actionRuns, 0);   // posted: runs after the card closed
    pumpMessages (100, [&] { return f.values.actionRuns == 1 && ! f.cardOpen(); });
    EXPECT_EQ (f.values.actionRuns, 1);
    EXPECT_FALSE (f.cardOpen());

    f.open();
    pumpMessages (30);
    ASSERT_TRUE (f.cardOpen());
    auto* layer = f.editor.dialogContainer();
    auto* peer = layer->getPeer();
    // A point 3 pixels in from the dialog layer's top-left corner, which the test uses as a spot
    // outside the card.
    const auto corner = peer->getComponent().getLocalPoint (layer, juce::Point<float> (3, 3));
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, corner, juce::ModifierKeys::leftButtonModifier,
                            1.0f, 0.0f, juce::Time::currentTimeMillis());
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, corner, juce::ModifierKeys(), 1.0f, 0.0f,
                            juce::Time::currentTimeMillis() + 5);
    pumpMessages (100, [&] { return ! f.cardOpen(); });
    EXPECT_FALSE (f.cardOpen());
    // A null container yields null instead of a card.
    EXPECT_EQ (showSettings (nullptr, {}, {}), nullptr);
}

TEST (SettingsCardTips, OnlyTheLastHoveredTipShowsAfterItsDelay)
{
    zor::ZorMenuLookAndFeel lf (1.0f);
    Values v;
    auto card = std::make_unique<SettingsCard> (productLikeSpec (v), SettingsCardMetrics {});
    card->setLookAndFeel (&lf);
    std::vector<std::pair<int, std::function<void()>>> delayed;
    // Replacing schedule captures each delayed callback with its delay instead of starting a
    // timer, so the test decides when each one fires.
    card->schedule = [&] (int ms, std::function<void()> f) { delayed.push_back ({ ms, std::move (f) }); };

    card->hoverTip ("Tip A");
    card->hoverTip ("Tip B");   // moved on before A's delay ran out
    ASSERT_EQ (delayed.size(), 2u);
    EXPECT_EQ (delayed[0].first, 200);
    // A's callback runs after B was hovered and shows nothing, so only the callback from the
    // latest hover can show its tip.
    delayed[0].second();
    EXPECT_EQ (card->shownTip(), "");
    delayed[1].second();
    EXPECT_EQ (card->shownTip(), "Tip B");

    card->hoverTip ({});   // leaving clears at once
    EXPECT_EQ (card->shownTip(), "");

    card->hoverTip ("Tip C");
    card->setLookAndFeel (nullptr);
    card.reset();
    // The captured callback outlives the card, so running it after the card is destroyed must
    // touch nothing.
    delayed.back().second();   // fires after the card closed: nothing happens
}
