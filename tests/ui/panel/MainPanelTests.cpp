// The main panel on the real processor and state: what the layout builds, the mode
// buttons and their undo steps, the knobs as the host sees them, the readouts, the
// developer commands and the needle driven by metered audio.

#include "PanelTestSupport.h"

#include "plugin/DevCommands.h"
#include "ui/kit/TestId.h"
#include "ui/panel/ProductWidgets.h"
#include "ui/panel/ZorMainPanel.h"

#include "kd_ui_loader/PlaceholderComponent.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zr_ui_test;
using keldane::e2e::DevCommands;
using Mods = juce::ModifierKeys;

namespace
{
// The fixture builds a real processor in its own temp folder, a tooltip store loaded from the
// built-in CSV, and a panel given both, with no editor around them.
struct Panel : ::testing::Test
{
    // createTempFile only picks a unique name; SetUp creates the folder and TearDown deletes it
    // with everything inside.
    juce::File folder = juce::File::createTempFile ("zrpanel");
    std::unique_ptr<ZorProcessor> processor;
    zor::TooltipStore tooltips;
    std::unique_ptr<zor::ZorMainPanel> panel;

    void SetUp() override
    {
        folder.createDirectory();
        processor = std::make_unique<ZorProcessor> (folder);
        // The store is filled before the panel is built, because the panel takes the descriptions
        // from it.
        tooltips.loadFromCsv (zor::TooltipStore::builtInCsv());
        panel = std::make_unique<zor::ZorMainPanel> (*processor, tooltips);
    }
    void TearDown() override
    {
        // The panel is destroyed before the processor it was built from, so it never outlives it.
        panel.reset();
        processor.reset();
        folder.deleteRecursively();
    }

    juce::RangedAudioParameter& param (const char* id) { return *processor->parameters.getParameter (id); }
    float plain (const char* id) { return processor->parameters.getRawParameterValue (id)->load(); }
    // setPlain takes a value in the parameter's own units (for example mode 1.0) and converts it
    // to 0–1 before notifying the host, while plain() reads back the unnormalised value.
    void setPlain (const char* id, float v) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (v)); }
    // Index 0 is In/Out, 1 is Rec and 2 is Mod, as the tests below use them.
    juce::Button& modeButton (int i) { return *panel->modeButtons()->getButton (i); }

    /** A click as the mouse makes it: down, the button's own click, up. */
    void click (juce::Button& b)
    {
        // In JUCE, triggerClick posts the click to the message queue, so the loop must run before
        // the click's effects can be seen.
        b.triggerClick();
        pumpMessages (200);
    }
    void settle() { pumpMessages (100); }
};
} // namespace

TEST_F (Panel, EveryLayoutElementBecomesItsWidget)
{
    const auto& byName = panel->loader().componentsByName;
    EXPECT_EQ (byName.size(), 14u);
    for (const auto& [name, c] : byName)
        EXPECT_EQ (dynamic_cast<KeldaneDigital::UILoading::PlaceholderComponent*> (c), nullptr) << name;

    for (int i = 0; i < 3; ++i)
        EXPECT_NE (dynamic_cast<zor::KeldaneKnob*> (panel->knob (i)), nullptr) << i;
    EXPECT_NE (panel->needleWidget(), nullptr);
    EXPECT_NE (dynamic_cast<zor::ZorImage*> (byName.at ("Glass VU")), nullptr);
    // The seven header buttons are named "Button1 Buttons" to "Button7 Buttons".
    for (int i = 1; i <= 7; ++i)
        EXPECT_NE (dynamic_cast<zor::ZorImageButton*> (byName.at ("Button" + juce::String (i) + " Buttons")), nullptr) << i;
    ASSERT_NE (panel->modeButtons(), nullptr);
    EXPECT_EQ (panel->modeButtons()->getNumButtons(), 3);

    // Names, test ids and descriptions.
    EXPECT_EQ (keldane::e2e::testId (*panel->knob (0)), "drive");
    EXPECT_EQ (panel->knob (2)->getTitle(), "Output");
    EXPECT_EQ (panel->knob (1)->getDescription(), tooltips.description ("mix", "en"));
    EXPECT_EQ (keldane::e2e::testId (modeButton (1)), "modeRec");
    EXPECT_EQ (modeButton (0).getTitle(), "In/Out");
    EXPECT_EQ (keldane::e2e::testId (*byName.at ("Glass VU")), "meter");
    EXPECT_EQ (byName.at ("Glass VU")->getTitle(), "Input level");
    // The third mode button is bound to the host index of the "mode" parameter.
    EXPECT_EQ (panel->controlAttachments().parameterIndex.at (&modeButton (2)), param ("mode").getParameterIndex());

    // Focus order: the header's preset display, header buttons, mode buttons, knobs.
    ASSERT_NE (panel->presetScreen, nullptr);
    // Focus numbers run 1 for the preset display, 2–8 for the header buttons and 9–11 for the mode
    // buttons, with the knobs ending at 14.
    EXPECT_EQ (panel->presetScreen->getExplicitFocusOrder(), 1);
    EXPECT_EQ (byName.at ("Button1 Buttons")->getExplicitFocusOrder(), 2);
    EXPECT_EQ (byName.at ("Button7 Buttons")->getExplicitFocusOrder(), 8);
    EXPECT_EQ (modeButton (0).getExplicitFocusOrder(), 9);
    EXPECT_EQ (panel->knob (2)->getExplicitFocusOrder(), 14);

    // Layers: background at the back, the glass over the needle, the help text over the glass.
    auto z = [&] (juce::Component* c) { return panel->getIndexOfChildComponent (c); };
    // A higher child index is painted later, which means it sits on top.
    EXPECT_EQ (z (byName.at ("Background")), 0);
    EXPECT_GT (z (byName.at ("Glass VU")), z (panel->needleWidget()));
    EXPECT_GT (z (byName.at ("Glass VU")), z (panel->knob (0)));
    EXPECT_GT (z (&panel->tooltipAreaComponent()), z (byName.at ("Glass VU")));
    EXPECT_EQ (panel->tooltipAreaComponent().getBounds(), juce::Rectangle<int> (776, 293, 590, 166));
}

TEST_F (Panel, RecWhileOutSelectsRecAndSwitchesInAsOneUndoStep)
{
    // In plain values, mode 0 is Rec and 1 is Mod, and inOut 0 means the effect is out.
    setPlain ("mode", 1.0f);
    setPlain ("inOut", 0.0f);
    settle();
    EXPECT_EQ (panel->buttonDisplayIndex(), 0) << "In/Out lit while the effect is out";
    const int steps = processor->state.undoCount();

    click (modeButton (1));
    EXPECT_EQ (plain ("mode"), 0.0f);
    EXPECT_EQ (plain ("inOut"), 1.0f);
    // Selecting Rec while the effect is out changes both mode and inOut, yet the undo count rises
    // by only one step.
    EXPECT_EQ (processor->state.undoCount(), steps + 1);
    EXPECT_EQ (processor->state.undoName(), "Set mode to Rec");
    settle();
    EXPECT_EQ (panel->buttonDisplayIndex(), 1);

    click (modeButton (2));
    EXPECT_EQ (plain ("mode"), 1.0f);
    EXPECT_EQ (processor->state.undoName(), "Set mode to Mod");
    settle();
    EXPECT_EQ (panel->buttonDisplayIndex(), 2);
}

TEST_F (Panel, InOutFlipsTheEffectWithoutAnUndoStep)
{
    setPlain ("inOut", 1.0f);
    settle();
    const int steps = processor->state.undoCount();
    click (modeButton (0));
    EXPECT_EQ (plain ("inOut"), 0.0f);
    settle();
    EXPECT_EQ (panel->buttonDisplayIndex(), 0);
    click (modeButton (0));
    EXPECT_EQ (plain ("inOut"), 1.0f);
    // Two In/Out clicks flip inOut twice and leave the undo count where it was.
    EXPECT_EQ (processor->state.undoCount(), steps);

    // A press of the host chord changes nothing and leaves the display as it was.
    settle();
    const int shown = panel->buttonDisplayIndex();
    // The predicate accepts every modifier set, so the press made through the guard counts as the
    // host chord and the click that follows is ignored.
    auto* guard = panel->hostChordListener ([] (const Mods&) { return true; });
    guard->mouseDown (mouseAt (modeButton (0), { 5, 5 }, Mods (Mods::leftButtonModifier)));
    click (modeButton (0));
    EXPECT_EQ (plain ("inOut"), 1.0f);
    EXPECT_EQ (panel->buttonDisplayIndex(), shown);
    EXPECT_EQ (processor->state.undoCount(), steps);

    // Return or Space on a mode button clicks it; not on a disabled one.
    zor::ZorMainPanel::SpaceFires keys;
    EXPECT_TRUE (keys.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey), &modeButton (0)));
    // The key fires the button's click through the message queue, so the loop runs until inOut
    // changes or 1000 passes.
    pumpMessages (1000, [&] { return plain ("inOut") == 0.0f; });
    EXPECT_EQ (plain ("inOut"), 0.0f);
    modeButton (0).setEnabled (false);
    // A disabled button ignores Return; the line after checks that a key other than Return or
    // Space is refused too.
    EXPECT_FALSE (keys.keyPressed (juce::KeyPress (juce::KeyPress::returnKey), &modeButton (0)));
    EXPECT_FALSE (keys.keyPressed (juce::KeyPress ('a'), &modeButton (1)));
}

TEST_F (Panel, KnobsMoveTheParametersTheHostSees)
{
    auto& drive = param ("drive");
    auto& knob = *panel->knob (0);
    knob.setBounds (knob.getBounds());
    const float start = drive.getValue();
    const int steps = processor->state.undoCount();

    knob.mouseDown (mouseAt (knob, { 50, 300 }, Mods (Mods::leftButtonModifier)));
    knob.mouseDrag (mouseAt (knob, { 50, 300 - 35 }, Mods (Mods::leftButtonModifier)));
    knob.mouseUp (mouseAt (knob, { 50, 300 - 35 }, {}));
    // Dragging 35 pixels upward raises drive by 0.1 in normalised terms.
    EXPECT_NEAR (drive.getValue(), start + 0.1f, 1.0e-4f);
    // The whole gesture, from mouse-down to mouse-up, produces a single undo step.
    EXPECT_EQ (processor->state.undoCount(), steps + 1) << "one drag, one undo step";

    const float afterDrag = drive.getValue();
    EXPECT_TRUE (knob.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    // Up arrow adds 0.01 in normalised terms, and End jumps to the maximum.
    EXPECT_NEAR (drive.getValue(), afterDrag + 0.01f, 1.0e-4f);
    EXPECT_TRUE (knob.keyPressed (juce::KeyPress (juce::KeyPress::endKey)));
    EXPECT_EQ (drive.getValue(), 1.0f);

    // The host moves the parameter: the knob follows.
    drive.setValueNotifyingHost (0.25f);
    // The knob holds a normalised value and follows the host only once the message loop has run,
    // so the loop waits for it.
    pumpMessages (1000, [&] { return std::abs (knob.getValue() - 0.25) < 1.0e-6; });
    EXPECT_NEAR (knob.getValue(), 0.25, 1.0e-6);

    // Alt-click (here through the developer command) restores the default.
    auto& mix = param ("mix");
    mix.setValueNotifyingHost (0.1f);
    pumpMessages (100);
    const auto reply = DevCommands::instance().run ("alt-click", "mix");
    EXPECT_TRUE (reply.ok);
    EXPECT_NEAR (mix.getValue(), mix.getDefaultValue(), 1.0e-6f);
    const auto bad = DevCommands::instance().run ("alt-click", "gain");
    EXPECT_FALSE (bad.ok);
    // A name that is not a knob is refused with this exact text.
    EXPECT_EQ (bad.text, "unknown knob: gain");
}

TEST_F (Panel, ReadoutsFormatAndShowOnlyWhenEnabled)
{
    auto& drive = param ("drive");
    // Drive at normalised 0, 0.5 and 1 reads -12.0, 0.0 and 12.0 dB. Positive values have no plus
    // sign.
    for (const auto& [v, expected] : { std::pair { 0.5f, "0.0 dB" }, std::pair { 0.0f, "-12.0 dB" }, std::pair { 1.0f, "12.0 dB" } })
    {
        const juce::String text (expected);
        drive.setValueNotifyingHost (v);
        pumpMessages (1000, [&] { return panel->readoutText (0) == text; });
        EXPECT_EQ (panel->readoutText (0), text) << v;
    }
    // The mix readout is the parameter's own text, limited to 1024 characters.
    EXPECT_EQ (panel->readoutText (1), param ("mix").getText (param ("mix").getValue(), 1024)) << "mix uses the parameter's own text";

    auto command = [] (const char* arg) { return DevCommands::instance().run ("readouts", arg).text; };
    // A panel without an editor starts with readouts off. The release that follows clears the
    // press before readouts are enabled.
    EXPECT_EQ (command ("press"), "enabled=0 visible=0") << "off: pressing shows nothing";
    command ("release");

    panel->setValueReadoutsEnabled (true);
    EXPECT_EQ (command ("press"), "enabled=1 visible=1");
    EXPECT_TRUE (panel->readoutComponent (0)->isVisible());
    panel->setValueReadoutsEnabled (false);
    EXPECT_FALSE (panel->readoutComponent (0)->isVisible()) << "switching off hides at once";
    EXPECT_EQ (command ("release"), "enabled=0 visible=0");

    // A knob press shows its readout at once, the release hides it; a wheel movement
    // counts as a press until the next mouse-up.
    panel->setValueReadoutsEnabled (true);
    // Returns the index of the single visible readout, -1 when none is visible, and 99 when more
    // than one is.
    auto showing = [&]
    {
        int shown = -1;
        for (int i = 0; i < 3; ++i)
            if (panel->readoutComponent (i)->isVisible())
                shown = shown == -1 ? i : 99;
        return shown;
    };
    auto& output = *panel->knob (2);
    const auto e = mouseAt (output, { 10, 10 }, Mods (Mods::leftButtonModifier));
    panel->knobPressListener (2)->mouseDown (e);
    EXPECT_EQ (showing(), 2);
    panel->knobPressListener (2)->mouseUp (e);
    EXPECT_EQ (showing(), -1);
    panel->knobPressListener (0)->mouseWheelMove (e, {});
    panel->tick();
    // A wheel movement shows the readout only after the next tick.
    EXPECT_EQ (showing(), 0);
    // A mouse-up on any knob's listener, here knob 1's, hides the readout that knob 0's wheel
    // movement showed.
    panel->knobPressListener (1)->mouseUp (e);
    EXPECT_EQ (showing(), -1);
}

TEST_F (Panel, NeedleFollowsMeteredAudioAndRestsAtSilence)
{
    EXPECT_EQ (panel->needleRatio(), 0.0f);
    panel->meterClient().stopTimer();   // ticked by hand below
    processor->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    double phase = 0.0;
    auto run = [&] (float amplitude, int ticks)
    {
        for (int t = 0; t < ticks; ++t)
        {
            // The phase carries on across ticks, advancing 2π·440/48000 per sample, which gives a
            // continuous 440 Hz tone.
            for (int i = 0; i < 512; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / 48000.0)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, amplitude * (float) std::sin (phase));
            processor->processBlock (buffer, midi);
            panel->meterClient().tickNow();
        }
    };

    run (0.5f, 80);
    const float loud = panel->needleRatio();
    EXPECT_GT (loud, 0.2f) << "a -6 dBFS tone moves the needle";
    // The needle widget draws exactly the ratio that the panel reports.
    EXPECT_EQ (panel->needleWidget()->ratio, loud);

    run (0.0f, 150);
    EXPECT_EQ (panel->needleRatio(), 0.0f) << "silence rests the needle";
}

TEST_F (Panel, TooltipAreaKeepsTheFirstLineInPlace)
{
    auto& area = panel->tooltipAreaComponent();
    area.text = "One line";
    const float one = area.textTop();
    area.text = "First line\nSecond line";
    // A one-line text starts at the same height as a two-line text, so its first line does not
    // move.
    EXPECT_EQ (area.textTop(), one) << "a one-line text starts where a two-line text does";
    area.text = "1\n2\n3";
    EXPECT_LT (area.textTop(), one) << "three lines are centred as a block";
    area.text = "1\n2\n3\n4\n5\n6\n7";
    // Seven lines overflow the area, so the text starts at its top instead of above it.
    EXPECT_EQ (area.textTop(), 0.0f) << "a text taller than the area starts at its top";

    area.text = {};
    const auto blank = area.createComponentSnapshot (area.getLocalBounds());
    bool anything = false;
    // Every fourth pixel in each direction is checked for any alpha above zero.
    for (int y = 0; y < blank.getHeight(); y += 4)
        for (int x = 0; x < blank.getWidth(); x += 4)
            anything = anything || blank.getPixelAt (x, y).getAlpha() != 0;
    EXPECT_FALSE (anything) << "an empty text paints nothing";
    bool self = true, children = true;
    area.getInterceptsMouseClicks (self, children);
    // The area intercepts clicks neither for itself nor for its children.
    EXPECT_FALSE (self || children) << "clicks reach what lies beneath";
}
