// Tooltip presentation, the notice display, text trimming and wrapping, and the
// look-and-feel's published colours and drawing (sampled pixels).

#include "ui/kit/CardWidgets.h"
#include "ui/kit/Dialog.h"
#include "ui/kit/LookAndFeel.h"
#include "ui/kit/Menu.h"
#include "ui/kit/NoticeDisplay.h"
#include "ui/kit/TestId.h"
#include "ui/kit/TextTrim.h"
#include "ui/kit/TextWidth.h"
#include "ui/kit/TooltipDisplay.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

using namespace keldane;
using zr_ui_test::pixel;

// --- Tooltip display ------------------------------------------------------------

namespace
{
// Test double for the tooltip area: it stores the last text written and counts every write.
struct Area : juce::Component, TooltipTarget
{
    juce::Component& targetComponent() override { return *this; }
    juce::String targetText() const override { return text; }
    void setTargetText (const juce::String& t) override { text = t; ++writes; }
    juce::String text;
    int writes = 0;
};

// The host holds the panel, whose children are drive, mix and the area, plus outside at x=450,
// which lies beyond the panel's 400-pixel width. The resolver turns test ids into text, and the
// probe reports whatever under points to.
struct TipFixture
{
    TipFixture()
    {
        host.setBounds (0, 0, 600, 300);
        host.setLookAndFeel (&lf);
        panel.setBounds (0, 0, 400, 300);
        area.setBounds (0, 250, 400, 50);
        drive.setBounds (10, 10, 50, 50);
        mix.setBounds (100, 10, 50, 50);
        outside.setBounds (450, 10, 100, 40);
        e2e::setTestId (drive, "drive");
        e2e::setTestId (mix, "mix");
        e2e::setTestId (outside, "settings");
        for (juce::Component* c : { &drive, &mix, static_cast<juce::Component*> (&area) })
            panel.addAndMakeVisible (c);
        host.addAndMakeVisible (panel);
        host.addAndMakeVisible (outside);
        host.addToDesktop (0);
        host.setVisible (true);
        display.resolver = [] (const juce::String& key) -> juce::String
        {
            if (key == "drive") return "Drive text";
            if (key == "mix") return "Mix text";
            if (key == "settings") return "Settings text";
            if (key == "menu.manual") return "Manual text";
            return {};
        };
        // The probe point (470, 20) lies over outside, which spans x 450 to 550. The bubble test
        // places its bubble from this point.
        display.mouseProbe = [this] { return TooltipDisplay::MouseProbe { under, { 470, 20 } }; };
    }
    ~TipFixture()
    {
        host.removeFromDesktop();
        host.setLookAndFeel (nullptr);
    }

    zor::ZorMenuLookAndFeel lf { 1.0f };
    juce::Component host, panel, drive, mix, outside;
    Area area;
    TooltipDisplay display { host, panel, area, 500 };
    juce::Component* under = nullptr;
};
} // namespace

// Text reaches the area on the fourth tick after the control under the mouse changes. Switching
// from drive to mix keeps the old text for three ticks, while having no control under the mouse
// clears it on the same tick.
TEST (TooltipDisplay, AreaTextArrivesOnTheFourthTickAndClearsAtOnce)
{
    TipFixture f;
    f.under = &f.drive;
    for (int tick = 1; tick <= 3; ++tick)
    {
        f.display.tick();
        EXPECT_EQ (f.area.text, "") << tick;
    }
    f.display.tick();
    EXPECT_EQ (f.area.text, "Drive text");

    f.under = &f.mix;   // the old text stays for three more ticks
    for (int tick = 1; tick <= 3; ++tick)
    {
        f.display.tick();
        EXPECT_EQ (f.area.text, "Drive text") << tick;
    }
    f.display.tick();
    EXPECT_EQ (f.area.text, "Mix text");

    f.under = nullptr;
    f.display.tick();
    EXPECT_EQ (f.area.text, "");

    // Switched off: nothing arrives; switching off clears at once.
    f.under = &f.drive;
    // Coming back from nothing to drive needs the full four ticks again.
    for (int i = 0; i < 4; ++i)
        f.display.tick();
    EXPECT_EQ (f.area.text, "Drive text");
    f.display.setEnabled (false);
    EXPECT_EQ (f.area.text, "");
    for (int i = 0; i < 6; ++i)
        f.display.tick();
    EXPECT_EQ (f.area.text, "");
}

// A control outside the panel gets a floating bubble instead of area text, and only on the tenth
// tick. The bubble is placed once by the look-and-feel from the probe point within the host's
// bounds.
TEST (TooltipDisplay, BubbleOpensAfter540MsAndStaysPut)
{
    TipFixture f;
    f.under = &f.outside;
    for (int tick = 1; tick <= 9; ++tick)
    {
        f.display.tick();
        EXPECT_FALSE (f.display.getFloating().isVisible()) << tick;
    }
    f.display.tick();   // 9 x 60 ms after the candidate was first seen
    ASSERT_TRUE (f.display.getFloating().isVisible());
    EXPECT_EQ (f.display.getFloating().text, "Settings text");
    EXPECT_EQ (f.area.text, "");
    EXPECT_EQ (f.display.getFloating().getBounds(), f.lf.getTooltipBounds ("Settings text", { 470, 20 }, f.host.getLocalBounds()));

    const auto where = f.display.getFloating().getBounds();
    // The mouse moves to another point on the same control, yet the bubble keeps its first bounds.
    f.display.mouseProbe = [&f] { return TooltipDisplay::MouseProbe { &f.outside, { 500, 30 } }; };
    f.display.tick();
    EXPECT_EQ (f.display.getFloating().getBounds(), where);

    // Moving onto a panel control hides the bubble at once.
    f.under = &f.drive;
    f.display.mouseProbe = [&f] { return TooltipDisplay::MouseProbe { f.under, {} }; };
    f.display.tick();
    EXPECT_FALSE (f.display.getFloating().isVisible());
}

// A menu row's tip key, once it resolves, goes to the area after four ticks even while the mouse
// is over outside, and no bubble opens.
TEST (TooltipDisplay, MenuRowTipsGoToTheArea)
{
    TipFixture f;
    f.under = &f.outside;
    detail::MenuTipHolder::instance().tip = "menu.manual";
    for (int i = 0; i < 4; ++i)
        f.display.tick();
    EXPECT_EQ (f.area.text, "Manual text");
    EXPECT_FALSE (f.display.getFloating().isVisible());
    detail::MenuTipHolder::instance().tip = "unknown";   // resolves to nothing: normal routing
    f.display.tick();
    EXPECT_EQ (f.area.text, "");
    // The tip holder is a shared singleton, so it is cleared to keep other tests from seeing this
    // key.
    detail::MenuTipHolder::instance().tip = {};
}

namespace
{
struct OwnTip : juce::Component, juce::TooltipClient
{
    juce::String getTooltip() override { return "own tip"; }
};
} // namespace

// Going by these cases, tipFor tries the tooltip key, then the test id, then the component's own
// getTooltip, and then moves on to the parent. An unresolved key or id passes on to the next step
// instead of returning empty.
TEST (TooltipDisplay, TipForWalksUpSkippingBlockedAndOwnTipComponents)
{
    TipFixture f;
    juce::Component inner;
    f.drive.addAndMakeVisible (inner);
    EXPECT_EQ (f.display.tipFor (&inner), "Drive text");   // no id: the parent answers
    EXPECT_EQ (f.display.tipFor (nullptr), "");
    juce::Component stranger;
    EXPECT_EQ (f.display.tipFor (&stranger), "");

    e2e::setTestId (inner, "no-text");   // an unresolved test id passes on to the parent
    EXPECT_EQ (f.display.tipFor (&inner), "Drive text");

    OwnTip keyed;
    f.panel.addAndMakeVisible (keyed);
    setTooltipKey (keyed, "no-text");   // an unresolved key falls back to the own tooltip
    EXPECT_EQ (f.display.tipFor (&keyed), "own tip");
    e2e::setTestId (keyed, "mix");
    setTooltipKey (keyed, "drive");     // the key wins over the test id
    EXPECT_EQ (f.display.tipFor (&keyed), "Drive text");

    // With the panel marked as showing its own tooltips, its children get no text from the
    // display.
    f.panel.getProperties().set ("keldane.ownTooltips", true);
    EXPECT_EQ (f.display.tipFor (&f.drive), "");
    f.panel.getProperties().remove ("keldane.ownTooltips");

    // Under a modal card, the blocked controls are skipped up to the host.
    juce::Component card;
    e2e::setTestId (card, "settings");
    card.setBounds (200, 100, 100, 50);
    f.host.addAndMakeVisible (card);
    card.enterModalState (false);
    // The host has no test id, so once drive is skipped as blocked nothing resolves and the result
    // is empty. The modal card itself still resolves.
    EXPECT_EQ (f.display.tipFor (&f.drive), "");
    EXPECT_EQ (f.display.tipFor (&card), "Settings text");
    card.exitModalState (0);
    EXPECT_EQ (f.display.tipFor (&f.drive), "Drive text");

    EXPECT_TRUE (hasTooltipPresenter (f.host, nullptr));
    EXPECT_FALSE (hasTooltipPresenter (f.host, &f.display.getFloating()) && ! hasTooltipPresenter (f.panel, nullptr));
}

// --- Notice display ------------------------------------------------------------

namespace
{
// Builds a notice that shows every time, with its title and text taken from the key, so each
// dialog can be told apart by title.
Notice noticeOf (const char* key)
{
    Notice n;
    n.severity = 1;
    n.key = key;
    n.title = juce::String ("Title ") + key;
    n.text = juce::String ("Text ") + key;
    n.scope = Notice::everyTime;
    return n;
}

// Returns the dialog inside the first dialog overlay under the host, or null when no overlay is
// found.
Dialog* openNotice (juce::Component& host)
{
    for (auto* c : host.getChildren())
        if (auto* o = dynamic_cast<DialogOverlay*> (c))
            return dynamic_cast<Dialog*> (o->getContent());
    return nullptr;
}
} // namespace

// A display shows one notice and queues the rest. When the display is destroyed, the open notice
// and the queued one both go back to the center in their original order, and the next display
// reopens the first and queues the second.
TEST (NoticeDisplay, ShowsOneAtATimeAndHandsBackWhatWasNotAnswered)
{
    MessageCenter center { juce::File() };
    juce::Component host;
    host.setBounds (0, 0, 800, 400);
    zor::ZorMenuLookAndFeel lf (1.0f);
    host.setLookAndFeel (&lf);
    host.addToDesktop (0);
    host.setVisible (true);

    center.report (noticeOf ("waiting"));   // before any editor: shown when one opens
    zr_ui_test::pumpMessages (20);
    {
        NoticeDisplay display (center, host);
        ASSERT_NE (openNotice (host), nullptr);
        EXPECT_EQ (openNotice (host)->getTitle(), "Title waiting");
        EXPECT_EQ (openNotice (host)->metrics.alignment, 1);

        center.report (noticeOf ("a"));
        center.report (noticeOf ("b"));
        zr_ui_test::pumpMessages (50, [&] { return display.queued() == 2; });
        EXPECT_EQ (display.queued(), 2u);

        openNotice (host)->finish (0);   // "OK"
        zr_ui_test::pumpMessages (50, [&] { auto* d = openNotice (host); return d != nullptr && d->getTitle() == "Title a"; });
        ASSERT_NE (openNotice (host), nullptr);
        EXPECT_EQ (openNotice (host)->getTitle(), "Title a");
        EXPECT_EQ (display.queued(), 1u);
    }   // the editor closes with "a" open and "b" queued

    // Destroying the display detaches it from the center, so the center has no presenter left.
    EXPECT_EQ (center.presenter, nullptr);
    const auto pending = center.pendingNotices();
    ASSERT_EQ (pending.size(), 2u);
    EXPECT_EQ (pending[0].key, "a");
    EXPECT_EQ (pending[1].key, "b");
    zr_ui_test::pumpMessages (50);
    // The overlays outlive the display as host children, so they are deleted here to stop
    // openNotice from finding a stale dialog.
    while (auto* d = openNotice (host))   // the old overlay goes with the editor's dialogs
        delete d->getParentComponent();

    {
        NoticeDisplay next (center, host);
        ASSERT_NE (openNotice (host), nullptr);
        EXPECT_EQ (openNotice (host)->getTitle(), "Title a");
        EXPECT_EQ (next.queued(), 1u);
    }
    host.removeFromDesktop();
    host.setLookAndFeel (nullptr);
}

// A per-instance notice counts as shown only once it is answered. Being displayed and then closed
// with the editor leaves it pending for the next display.
TEST (NoticeDisplay, AProcessScopedNoticeIsMarkedOnlyOnceAnswered)
{
    MessageCenter center { juce::File() };
    juce::Component host;
    host.setBounds (0, 0, 800, 400);
    auto notice = noticeOf ("appconfig-write-test");
    notice.scope = Notice::perInstance;
    {
        NoticeDisplay display (center, host);
        center.report (notice);
        zr_ui_test::pumpMessages (50, [&] { return display.isShowing(); });
        EXPECT_FALSE (center.alreadyShown (notice));
    }
    EXPECT_EQ (center.pendingNotices().size(), 1u);
    while (auto* d = openNotice (host))   // the closed editor's dialogs went with it
        delete d->getParentComponent();
    {
        NoticeDisplay display (center, host);
        ASSERT_NE (openNotice (host), nullptr);
        openNotice (host)->finish (0);
        EXPECT_TRUE (center.alreadyShown (notice));
    }
    EXPECT_TRUE (center.pendingNotices().empty());
}

// --- Text trimming and wrapping ---------------------------------------------------

TEST (TextTrim, KeepEndsAndMiddleTrim)
{
    // keepEnds keeps n characters split around the ellipsis, with the odd one going to the front:
    // 9 gives "Prese" (5) and "Long" (4). For n=6 the result is "ab" and "gh", so spaces next to
    // the ellipsis are not kept. An n of 0 gives the ellipsis alone.
    const auto e = text::ellipsis();
    struct Case { const char* text; int n; juce::String expected; };
    const Case cases[] = {
        { "Preset Name Long", 9, "Prese" + e + "Long" },
        { "ab cd ef gh", 6, "ab" + e + "gh" },
        { "abcdef", 0, e },
        { "abcdef", 1, "a" + e },
    };
    for (const auto& c : cases)
        EXPECT_EQ (text::keepEnds (c.text, c.n), c.expected) << c.text << " " << c.n;

    const auto font = fonts::withHeight (fonts::sans(), 20.0f);
    const juce::String name ("A rather long preset name");
    // Text that fits is returned unchanged.
    EXPECT_EQ (text::middleTrim (name, font, 10000.0f), name);
    const float width = textWidth (font, name) * 0.6f;
    const auto trimmed = text::middleTrim (name, font, width);
    EXPECT_TRUE (trimmed.contains (e));
    EXPECT_TRUE (trimmed.startsWith ("A ra"));
    EXPECT_TRUE (trimmed.endsWith ("name"));
    EXPECT_LE (textWidth (font, trimmed), width);
    EXPECT_GT (textWidth (font, text::keepEnds (name, trimmed.length())), width);   // the longest that fits
    // When not even one character fits, both the long name and a single letter come back as the
    // ellipsis alone.
    EXPECT_EQ (text::middleTrim (name, font, 1.0f), e);
    EXPECT_EQ (text::middleTrim ("W", font, 1.0f), e);
}

TEST (WrapLines, FitsLinesAndEndsTheLastWithAnEllipsis)
{
    const auto font = fonts::withHeight (fonts::sans(), 14.0f);
    const auto e = text::ellipsis();
    // The width is exactly that of "alpha beta gamma", so those three words just fit on one line.
    const float w = textWidth (font, "alpha beta gamma");

    EXPECT_EQ (detail::wrapLines ("alpha beta", font, w, 2), juce::StringArray ("alpha beta"));
    EXPECT_TRUE (detail::wrapLines ("", font, w, 2).isEmpty());
    // Runs of spaces and newlines fold into single spaces, so the text fits the single allowed
    // line at width w.
    EXPECT_EQ (detail::wrapLines ("alpha  beta\ngamma", font, w, 1), juce::StringArray ("alpha beta gamma"));

    // Words that don't fit on the last allowed line are dropped, and that line ends in an ellipsis
    // while staying within w.
    const auto two = detail::wrapLines ("alpha beta gamma delta epsilon zeta eta theta", font, w, 2);
    ASSERT_EQ (two.size(), 2);
    EXPECT_EQ (two[0], "alpha beta gamma");
    EXPECT_TRUE (two[1].endsWith (e));
    EXPECT_TRUE (two[1].startsWith ("delta"));
    EXPECT_LE (textWidth (font, two[1]), w);

    // A single word too wide for the last line is cut inside the word and ends with an ellipsis.
    const auto cut = detail::wrapLines ("Supercalifragilistic", font, textWidth (font, "Super"), 1);
    ASSERT_EQ (cut.size(), 1);
    EXPECT_TRUE (cut[0].endsWith (e));
    EXPECT_TRUE (cut[0].startsWith ("Sup"));

    // On an earlier line a too-wide word stays whole.
    const auto whole = detail::wrapLines ("Supercalifragilistic is long", font, textWidth (font, "Super"), 3);
    EXPECT_EQ (whole[0], "Supercalifragilistic");
}

// --- Look-and-feel -------------------------------------------------------------------

TEST (LookAndFeel, PublishesTheProductPalette)
{
    zor::ZorMenuLookAndFeel lf (1.0f);
    const std::pair<int, juce::uint32> expected[] = {
        { juce::PopupMenu::textColourId, 0xffbabbbe },
        { juce::TextButton::textColourOnId, 0xff1b1b1d },
        { juce::ComboBox::arrowColourId, 0xff858688 },
        { juce::ResizableWindow::backgroundColourId, 0xff1b1b1d },
        { juce::TooltipWindow::outlineColourId, 0xff4a4a4e },
        { borderColourId, 0xff4a4a4e },
        { juce::TextEditor::highlightColourId, 0xffd6d7da },
        { juce::TextEditor::highlightedTextColourId, 0xff272729 },
        { activateColourId, 0xff467450 },
        { deactivateColourId, 0xffa83b34 },
        { meterHotColourId, 0xffe05545 },
    };
    for (auto [id, argb] : expected)
        EXPECT_EQ (lf.findColour (id), juce::Colour (argb)) << std::hex << id;
    // The tooltip ground is derived rather than listed: the menu ground colour darkened by 0.28,
    // with alpha 0.93.
    EXPECT_EQ (lf.findColour (juce::TooltipWindow::backgroundColourId), juce::Colour (0xff272729).darker (0.28f).withAlpha (0.93f));
    EXPECT_EQ (lf.theme.font (10.0f).getTypefacePtr().get(), fonts::sans().get());
    EXPECT_EQ (lf.readoutFont().getHeight(), 24.0f);

    // A scale of 0 is raised to 0.01. The base look-and-feel has no base palette, so the border
    // colour comes from the theme's dark outline.
    keldane::LookAndFeel tiny (0.0f);
    EXPECT_FLOAT_EQ (tiny.uiScale, 0.01f);
    EXPECT_EQ (tiny.findColour (borderColourId), tiny.theme.dark.outline);   // no base palette
}

TEST (LookAndFeel, TooltipBoundsOpenAwayFromTheMouse)
{
    zor::ZorMenuLookAndFeel lf (1.0f);
    // The bubble sits 14 pixels from the mouse. At (500, 100) it opens right and down (X 514, Y
    // 114), while at (900, 300), in the lower right of the area, it opens left and up, ending at
    // 886 and 286.
    const juce::Rectangle<int> area (0, 0, 1000, 400);
    const auto right = lf.getTooltipBounds ("Tip", { 500, 100 }, area);   // exact centre: to the right
    EXPECT_EQ (right.getX(), 514);
    EXPECT_EQ (right.getY(), 114);
    const auto left = lf.getTooltipBounds ("Tip", { 900, 300 }, area);
    EXPECT_EQ (left.getRight(), 900 - 14);
    EXPECT_EQ (left.getBottom(), 300 - 14);
    // Forty words can't fit in a 100-pixel area, so the bubble is clamped to the area: it starts
    // at x 0 and is 100 wide. The layout itself never grows past 280 wide.
    const auto wide = lf.getTooltipBounds (juce::String::repeatedString ("word ", 40), { 10, 10 }, { 0, 0, 100, 400 });
    EXPECT_EQ (wide.getX(), 0);
    EXPECT_EQ (wide.getWidth(), 100);
    EXPECT_LE (lf.tooltipLayout (juce::String::repeatedString ("word ", 40)).getWidth(), 280.0f);
}

TEST (LookAndFeel, WidgetsDrawInPaletteColours)
{
    zor::ZorMenuLookAndFeel lf (1.0f);

    juce::TextButton button ("Go");
    button.setLookAndFeel (&lf);
    button.setSize (80, 30);
    EXPECT_EQ (pixel (zr_ui_test::paintToImage (button), 6, 15), juce::Colour (0xff272729));
    button.setEnabled (false);   // 40 % over the transparent ground
    // 40 % of full alpha is 0.4 × 255 = 102.
    EXPECT_NEAR (zr_ui_test::paintToImage (button).getPixelAt (6, 15).getAlpha(), 102, 1);
    button.setLookAndFeel (nullptr);

    juce::ToggleButton toggle ("On");
    toggle.setLookAndFeel (&lf);
    toggle.setSize (100, 40);
    toggle.setToggleState (true, juce::dontSendNotification);
    const auto t = zr_ui_test::paintToImage (toggle);
    EXPECT_EQ (pixel (t, 9, 20), juce::Colour (0xffd6d7da));    // the tick fill
    EXPECT_EQ (pixel (t, 1, 20), juce::Colour (0xff3c3c3f));    // the box (outline colour)
    // The 18-pixel box, centred in a 40-pixel height, spans rows 11 to 28, so row 5 is outside it.
    EXPECT_EQ (pixel (t, 9, 5), juce::Colours::black);         // an 18-pixel box, centred
    toggle.setLookAndFeel (nullptr);

    RoleButton role;
    juce::Component card;
    card.setLookAndFeel (&lf);
    // The role button takes its colours from the look-and-feel set on the card. Role 0 fills with
    // the same colour as activateColourId, and role 2 with a 15 % wash of the popup text colour.
    role.applyTheme (card);
    role.role = 0;
    role.setSize (90, 30);
    EXPECT_EQ (pixel (zr_ui_test::paintToImage (role), 8, 4), juce::Colour (0xff467450));
    role.role = 2;
    EXPECT_EQ (pixel (zr_ui_test::paintToImage (role), 8, 4), juce::Colours::black.overlaidWith (juce::Colour (0xffbabbbe).withAlpha (0.15f)));
    card.setLookAndFeel (nullptr);
}

TEST (LookAndFeel, PopupMenuMeasuresAndDraws)
{
    zor::ZorMenuLookAndFeel lf (1.0f);
    int w = 0, h = 0;
    // A separator measures 50 by 16 and a text row is 32 high. The width is the wider of the
    // regular font and the 20-point strong font (plus 1), with 34 added.
    lf.getIdealPopupMenuItemSize ({}, true, 0, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 16);
    lf.getIdealPopupMenuItemSize ("Load preset", false, 0, w, h);
    EXPECT_EQ (h, 32);
    const int regular = (int) std::ceil (textWidth (lf.getPopupMenuFont(), "Load preset"));
    const int strong = (int) std::ceil (textWidth (lf.theme.strongFont (20.0f), "Load preset")) + 1;
    EXPECT_EQ (w, std::max (regular, strong) + 34);
    EXPECT_EQ (lf.getPopupSubMenuOverlap(), 4);

    juce::Image image (juce::Image::ARGB, 200, 32, true);
    {
        juce::Graphics g (image);
        // JUCE's argument order here is: not a separator, active, highlighted, not ticked, with a
        // sub-menu. The highlight is 43 % of the highlight colour over the menu ground.
        lf.drawPopupMenuItem (g, { 0, 0, 200, 32 }, false, true, true, false, true, "Item", {}, nullptr, nullptr);
    }
    EXPECT_EQ (pixel (image, 10, 16), juce::Colour (0xff272729).overlaidWith (juce::Colour (0xffd6d7da).withAlpha (0.43f)));
    EXPECT_EQ (image.getPixelAt (199, 16).getAlpha(), 0);   // the highlight keeps its inset
    // The sub-menu arrow's tip is 7 pixels from the highlight's right edge (198).
    EXPECT_GT (image.getPixelAt (188, 16).getRed(), 200);
    EXPECT_LT (image.getPixelAt (193, 16).getRed(), 140);

    juce::Image sep (juce::Image::ARGB, 200, 16, true);
    {
        juce::Graphics g (sep);
        // As a separator the row draws only a thin middle line: it is present at row 8 in the
        // middle, but absent near the left edge and away from row 8.
        lf.drawPopupMenuItem (g, { 0, 0, 200, 16 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    }
    EXPECT_GT (sep.getPixelAt (100, 8).getAlpha(), 0);
    EXPECT_EQ (sep.getPixelAt (4, 8).getAlpha(), 0);
    EXPECT_EQ (sep.getPixelAt (100, 3).getAlpha(), 0);
}
