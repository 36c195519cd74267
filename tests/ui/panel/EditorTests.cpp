// The product editor in-process: its size at 1x and 2x, the rendered panel (written to
// Editor1x.png and Editor2x.png beside this program), knob frames and the needle as
// the processor drives them, keys, developer commands, observers and reopening.

#include "PanelTestSupport.h"

#include "plugin/DevCommands.h"
#include "ui/PluginEditor.h"
#include "tests/support/ProcessorInTempFolder.h"
#include "ui/kit/TestId.h"
#include "ui/panel/ProductWidgets.h"

#include "kd_ui_loader/PlaceholderComponent.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zr_ui_test;
using keldane::e2e::DevCommands;

namespace
{
struct Editor : ::testing::Test, zr_test_support::ProcessorInTempFolder
{
    std::unique_ptr<ZorEditor> open()
    {
        // The fixture gets the processor through the `processor` member inherited from
        // ProcessorInTempFolder, and each test opens its own editor through open().
        std::unique_ptr<juce::AudioProcessorEditor> e (processor->createEditor());
        auto* z = dynamic_cast<ZorEditor*> (e.get());
        EXPECT_NE (z, nullptr) << "createEditor makes the product editor";
        // Ownership passes from the base-class pointer to the ZorEditor pointer, so the first
        // unique_ptr gives the editor up before the second one takes it and it is never deleted
        // twice.
        e.release();
        return std::unique_ptr<ZorEditor> (z);
    }

    void setNormalised (const char* id, float v)
    {
        // The value is normalised (0 to 1). Running the message loop afterwards lets updates
        // posted to it reach the knobs before the next snapshot is taken.
        processor->parameters.getParameter (id)->setValueNotifyingHost (v);
        pumpMessages (200);
    }

    /** The editor drawn at one pixel per design pixel (2430 × 950). */
    static juce::Image designPixels (ZorEditor& e)
    {
        // The scale is the design width over the current width, so the image is always 2430 wide.
        // At the default 972 × 380 the factor is 2.5, which gives 2430 × 950.
        return e.createComponentSnapshot (e.getLocalBounds(), true, 2430.0f / (float) e.getWidth());
    }

    // A pixel counts as part of a lit arc only when its red channel is above 180.
    static bool lit (juce::Colour c) { return c.getRed() > 180; }

    /** Peak level -6 dBFS through the processor for n blocks, one meter tick each. */
    void meterTone (ZorEditor& e, float amplitude, int blocks)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 512; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, amplitude * (float) std::sin (0.0575 * (b * 512 + i)));
            processor->processBlock (buffer, midi);
            // The meter advances exactly once for each processed block, so the needle's position
            // depends only on the number of blocks.
            e.panel().meterClient().tickNow();
        }
    }
};
} // namespace

TEST_F (Editor, OpensAt972x380WithEveryElementAndRendersAt1xAnd2x)
{
    auto editor = open();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 972);
    EXPECT_EQ (editor->getHeight(), 380);
    EXPECT_EQ (editor->getTitle(), "Zorelle Ririv");
    EXPECT_EQ (keldane::e2e::testId (*editor), "editor");
    EXPECT_EQ (editor->tooltipWindow, nullptr) << "no floating framework tooltips";
    EXPECT_NE (editor->notices(), nullptr);
    EXPECT_NE (editor->tooltips(), nullptr);

    const auto& byName = editor->panel().loader().componentsByName;
    // The layout yields 14 named elements, and the loop checks that each one was built as
    // something other than a PlaceholderComponent.
    EXPECT_EQ (byName.size(), 14u);
    for (const auto& [name, c] : byName)
        EXPECT_EQ (dynamic_cast<KeldaneDigital::UILoading::PlaceholderComponent*> (c), nullptr) << name;

    const auto at1x = editor->createComponentSnapshot (editor->getLocalBounds());
    std::cout << "rendered to " << writePng (at1x, "Editor1x.png").getFullPathName() << "\n";
    // These points are sampled in the 972 × 380 image; the same help-display point appears again
    // scaled in the larger image below.
    EXPECT_LT (at1x.getPixelAt (480, 330).getBrightness(), 0.3f) << "dark panel";
    EXPECT_GT (at1x.getPixelAt (429, 168).getBrightness(), 0.7f) << "lit help display";

    editor->setSize (2430, 950);
    // At 2430 × 950 each design pixel maps to one screen pixel, so the canvas scale is exactly 1.
    EXPECT_FLOAT_EQ (editor->getCanvasScale(), 1.0f);
    const auto at2x = editor->createComponentSnapshot (editor->getLocalBounds());
    writePng (at2x, "Editor2x.png");
    // This is the 1x help-display point (429, 168) multiplied by 2.5, which comes to about (1072,
    // 420).
    EXPECT_GT (at2x.getPixelAt (1071, 420).getBrightness(), 0.7f);
    EXPECT_GT (at2x.getPixelAt (300, 560).getBrightness(), 0.7f) << "lit meter face";
}

TEST_F (Editor, KnobFramesFollowTheirParameters)
{
    auto editor = open();
    // Arc points in design pixels: 12 o'clock (value 0.5) and 3 o'clock (about 0.83).
    const juce::Point<int> driveTop (1650, 500 - 158), driveRight (1650 + 158, 500);
    const juce::Point<int> mixTop (2055, 397 - 107), mixRight (2055 + 107, 397);

    setNormalised ("drive", 0.0f);
    setNormalised ("mix", 1.0f);
    auto image = designPixels (*editor);
    // At 0 drive draws no arc at all, so even the 12 o'clock point stays dark.
    EXPECT_FALSE (lit (image.getPixelAt (driveTop.x, driveTop.y))) << "drive at 0: no arc";
    EXPECT_TRUE (lit (image.getPixelAt (mixRight.x, mixRight.y))) << "mix at 1: arc past 3 o'clock";

    setNormalised ("drive", 1.0f);
    setNormalised ("mix", 0.0f);
    image = designPixels (*editor);
    EXPECT_TRUE (lit (image.getPixelAt (driveRight.x, driveRight.y)));
    EXPECT_FALSE (lit (image.getPixelAt (mixTop.x, mixTop.y)));

    setNormalised ("drive", 0.5f);
    image = designPixels (*editor);
    // At 0.5 the arc just reaches 12 o'clock and stops short of 3 o'clock, which checks both ends
    // of the sweep.
    EXPECT_TRUE (lit (image.getPixelAt (driveTop.x, driveTop.y)));
    EXPECT_FALSE (lit (image.getPixelAt (driveRight.x, driveRight.y)));
}

TEST_F (Editor, NeedleMovesWithMeteredSignalAndRestsAtSilence)
{
    auto editor = open();
    // With the timer stopped, only tickNow() in meterTone moves the needle, so the needle's
    // position depends only on the blocks processed.
    editor->panel().meterClient().stopTimer();
    // Preparing with 48 kHz and 512 samples matches the 512-sample blocks that meterTone feeds.
    processor->prepareToPlay (48000.0, 512);

    auto needleColumnDark = [&] (float ratio)
    {
        const auto image = designPixels (*editor);
        // needleXForRatio gives the needle's x in design pixels, and the +1 moves the probe one
        // column to the right of that x.
        const int x = (int) std::lround (editor->panel().needleXForRatio (ratio)) + 1;
        return image.getPixelAt (x, 306 + 200).getBrightness() < 0.3f;
    };
    EXPECT_TRUE (needleColumnDark (0.0f)) << "at rest at the left stop";
    // The "needle" command reports the current ratio with four decimals, so at rest it prints
    // "0.0000".
    EXPECT_EQ (DevCommands::instance().run ("needle", {}).text, "0.0000");

    meterTone (*editor, 0.5f, 80);
    const float ratio = editor->panel().needleRatio();
    EXPECT_GT (ratio, 0.2f);
    EXPECT_TRUE (needleColumnDark (ratio));
    // After the tone the column at ratio 0 is no longer dark, which shows the needle really moved
    // away from its stop.
    EXPECT_FALSE (needleColumnDark (0.0f)) << "the needle left its stop";
    EXPECT_EQ (DevCommands::instance().run ("needle", {}).text, juce::String (ratio, 4));

    meterTone (*editor, 0.0f, 150);
    // 150 blocks of silence bring the ratio back to exactly 0, not just close to it.
    EXPECT_EQ (editor->panel().needleRatio(), 0.0f);
}

TEST_F (Editor, KeysCommandsAndParameterMapping)
{
    auto editor = open();
    using juce::KeyPress;
    using Mods = juce::ModifierKeys;
    // Shift with Command, or with Ctrl and an upper-case I, is taken by the editor. In JUCE the
    // command modifier is Ctrl outside macOS. Either key without the other, and a bare space, fall
    // through.
    EXPECT_TRUE (editor->keyPressed (KeyPress ('i', Mods::commandModifier | Mods::shiftModifier, 0)));
    EXPECT_TRUE (editor->keyPressed (KeyPress ('I', Mods::ctrlModifier | Mods::shiftModifier, 0)));
    EXPECT_FALSE (editor->keyPressed (KeyPress ('i', Mods::commandModifier, 0)));
    EXPECT_FALSE (editor->keyPressed (KeyPress ('i', Mods::shiftModifier, 0)));
    EXPECT_FALSE (editor->keyPressed (KeyPress (KeyPress::spaceKey)));

    auto& commands = DevCommands::instance();
    // These are the values that the "meter" command reports with default parameters, each with a
    // fixed number of decimals.
    EXPECT_EQ (commands.run ("meter", {}).text, "offset=9.00 comp=9.50 drive01=0.5000");
    EXPECT_TRUE (commands.run ("tooltip-for", "editor").ok);
    EXPECT_TRUE (commands.run ("tooltip-for", "modeRec").ok);
    const auto none = commands.run ("tooltip-for", "nothing-here");
    EXPECT_FALSE (none.ok);
    EXPECT_EQ (none.text, "no such control");

    auto* drive = editor->panel().knob (0);
    // The drive knob maps to the host index of "drive", and the surface, which is not bound to a
    // parameter, maps to -1.
    EXPECT_EQ (editor->getControlParameterIndex (*drive), processor->parameters.getParameter ("drive")->getParameterIndex());
    EXPECT_EQ (editor->getControlParameterIndex (editor->getSurface()), -1);

    editor.reset();
    // The editor registers these developer commands, and destroying it takes every one of them
    // away again.
    for (auto* name : { "tooltip-for", "needle", "meter", "alt-click", "readouts" })
        EXPECT_FALSE (commands.contains (name)) << name << " leaves with the editor";
}

TEST_F (Editor, SettingsObserversApplyLiveAndLeaveWithTheEditor)
{
    // The setting is switched off before the editor exists, to check that the display is still
    // created, just disabled.
    processor->state.tooltips.set (false, {});
    auto editor = open();
    ASSERT_NE (editor->tooltips(), nullptr) << "made even with tooltips off";
    auto* display = editor->tooltips();
    EXPECT_FALSE (display->isEnabled());
    editor->setTooltipsEnabled (true);
    EXPECT_EQ (editor->tooltips(), display) << "turning tips on only enables the display";
    EXPECT_TRUE (display->isEnabled());
    EXPECT_EQ (DevCommands::instance().run ("tooltip-for", "drive").text, "Adjust how loud you hit the processing chain");
    for (int tick = 0; tick < 5; ++tick)   // a panel tip settles after four ticks
        display->showInArea ("Open the Preset menu");
    EXPECT_EQ (editor->panel().tooltipAreaComponent().text, "Open the Preset menu") << "tips land in the panel's area";

    // Only the first word of the reply, "enabled=…", is compared, so whether the readout is
    // visible does not matter here.
    auto readouts = [] { return DevCommands::instance().run ("readouts", "press").text.upToFirstOccurrenceOf (" ", false, false); };
    EXPECT_EQ (readouts(), "enabled=1") << "\"showValues\" is on by default";
    editor->setValueReadoutsEnabled (false);
    EXPECT_EQ (readouts(), "enabled=0");
    // Switching readouts off in the editor also writes through to the processor's showValues
    // setting.
    EXPECT_FALSE (processor->state.showValues.get());

    editor.reset();
    // Destroying the editor clears both change callbacks, so the settings no longer point into a
    // deleted editor.
    EXPECT_EQ (processor->state.tooltips.onChange, nullptr);
    EXPECT_EQ (processor->state.showValues.onChange, nullptr);
    processor->state.tooltips.set (false, {});
    processor->state.showValues.set (true, {});   // no editor to call back: must not crash
}

TEST_F (Editor, ReopensAtTheWidthTheUserLeftAndSurvivesManyOpenings)
{
    {
        auto editor = open();
        // The height comes from the layout's heightFor, so the stored size keeps the panel's
        // proportions.
        editor->setSize (1100, editor->getLayout().heightFor (1100));
    }
    auto again = open();
    EXPECT_EQ (again->getWidth(), 1100) << "the window-size memory, not the default";
    again.reset();

    // Twenty open-and-close cycles in a row must still leave no stale "needle" command registered.
    for (int i = 0; i < 20; ++i)
        open().reset();
    EXPECT_FALSE (DevCommands::instance().contains ("needle"));
}
