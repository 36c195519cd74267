// The product widgets and factories: frame choice, drag, keys, Alt reset, the host
// chord, the needle's stops and what each factory makes of its art.

#include "PanelTestSupport.h"

#include "ui/panel/ProductFactories.h"
#include "ui/panel/ProductWidgets.h"

#include "kd_ui_loader/HostChord.h"
#include "kd_ui_loader/PlaceholderComponent.h"
#include "kd_ui_loader/RadioButtonGroup.h"
#include "kd_ui_loader/UILoader.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace zr_ui_test;
using KeldaneDigital::UILoading::ComponentMetadata;
using Mods = juce::ModifierKeys;

namespace
{
/** Frame i is a solid red of value 4 × i: the drawn frame reads back from any pixel. */
juce::OwnedArray<juce::Image> colourCodedFrames (int n)
{
    juce::OwnedArray<juce::Image> frames;
    for (int i = 0; i < n; ++i)
        frames.add (new juce::Image (solid (16, 16, juce::Colour ((juce::uint8) (4 * i), 0, 0))));
    return frames;
}

int drawnFrame (juce::Component& c)
{
    const auto image = c.createComponentSnapshot (c.getLocalBounds());
    // The centre pixel's red divided by 4 recovers the frame index; green and blue are zero in
    // every frame.
    return image.getPixelAt (c.getWidth() / 2, c.getHeight() / 2).getRed() / 4;
}

struct Knob : ::testing::Test
{
    Knob()
    {
        auto f = colourCodedFrames (64);
        knob = std::make_unique<zor::KeldaneKnob> ("Drive Knobs", f);
        // 32 × 32 bounds give the snapshot a centre pixel and put the drag helpers' x of 16 in the
        // middle.
        knob->setBounds (0, 0, 32, 32);
    }

    // Press and drag add the left-button flag because mouseAt passes modifiers through unchanged;
    // release leaves it off.
    void press (float y, Mods mods) { knob->mouseDown (mouseAt (*knob, { 16.0f, y }, mods.withFlags (Mods::leftButtonModifier))); }
    void drag (float y, Mods mods) { knob->mouseDrag (mouseAt (*knob, { 16.0f, y }, mods.withFlags (Mods::leftButtonModifier))); }
    void release (float y, Mods mods) { knob->mouseUp (mouseAt (*knob, { 16.0f, y }, mods)); }

    std::unique_ptr<zor::KeldaneKnob> knob;
};
} // namespace

TEST_F (Knob, DrawsTheFrameOfItsNormalisedValue)
{
    // A fresh knob starts at 0.5.
    EXPECT_EQ (knob->getValue(), 0.5);
    struct Case
    {
        double value;
        int frame;
    };
    // The cases match frame = round(value × 63): 0.2 gives 12.6, so 13; 0.99 gives 62.37, so 62;
    // 0.5 gives 31.5, so 32.
    for (auto c : { Case { 0.0, 0 }, Case { 0.5, 32 }, Case { 1.0, 63 }, Case { 0.2, 13 }, Case { 0.99, 62 } })
    {
        knob->setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (drawnFrame (*knob), c.frame) << c.value;
    }

    // A skewed range picks the frame by the normalised position, not the value.
    knob->setNormalisableRange (juce::NormalisableRange<double> (0.0, 100.0, 0.0, 0.5));
    knob->setValue (25.0, juce::dontSendNotification);
    EXPECT_EQ (drawnFrame (*knob), 32);

    // Without frames: a translucent dark-grey box.
    juce::OwnedArray<juce::Image> none;
    zor::KeldaneKnob empty ("x", none);
    empty.setBounds (0, 0, 10, 10);
    const auto pixel = empty.createComponentSnapshot (empty.getLocalBounds()).getPixelAt (5, 5);
    // Alpha 77 of 255 is about 30 % opacity; the tolerance of 2 allows for rounding.
    EXPECT_NEAR (pixel.getAlpha(), 77, 2);
}

TEST_F (Knob, DragSweeps350PointsAndFineModeSlowsWithoutAJump)
{
    // Dragging upward raises the value: from y = 400, 175 points of the 350-point sweep reach 0.5
    // and the full 350 reach 1.
    knob->setValue (0.0, juce::dontSendNotification);
    press (400.0f, {});
    drag (400.0f - 175.0f, {});
    EXPECT_NEAR (knob->getValue(), 0.5, 1.0e-6);
    drag (400.0f - 350.0f, {});
    EXPECT_NEAR (knob->getValue(), 1.0, 1.0e-6);
    release (50.0f, {});

    knob->setValue (0.0, juce::dontSendNotification);
    press (400.0f, {});
    drag (300.0f, {});
    const double before = knob->getValue();
    EXPECT_NEAR (before, 100.0 / 350.0, 1.0e-6);
    // Pressing Shift mid-drag at the same position must not move the value.
    drag (300.0f, Mods (Mods::shiftModifier));
    EXPECT_NEAR (knob->getValue(), before, 1.0e-9) << "switching to fine mode does not jump";
    // 100 more points in fine mode add 100 / 4 / 350 = 25 / 350.
    drag (200.0f, Mods (Mods::shiftModifier));
    EXPECT_NEAR (knob->getValue(), before + 25.0 / 350.0, 1.0e-6) << "a quarter of the rate";
    // Ctrl gives the same quarter rate; off macOS Ctrl is not taken as the host chord, so it
    // reaches the knob.
    drag (100.0f, Mods (Mods::ctrlModifier));
    EXPECT_NEAR (knob->getValue(), before + 50.0 / 350.0, 1.0e-6) << "Ctrl is fine too (off macOS it is no host chord)";
    release (100.0f, {});
}

TEST_F (Knob, AltClickResetsAndSwallowsTheRestOfThePress)
{
    // Alt is the modifier that returns the knob to 0.25.
    knob->setDoubleClickReturnValue (true, 0.25, Mods::altModifier);
    knob->setValue (0.9, juce::dontSendNotification);
    int changes = 0;
    knob->onValueChange = [&] { ++changes; };

    press (100.0f, Mods (Mods::altModifier));
    EXPECT_EQ (knob->getValue(), 0.25);
    // The drag of 100 points after the Alt press must leave the value at 0.25.
    drag (0.0f, Mods (Mods::altModifier));
    release (0.0f, Mods (Mods::altModifier));
    EXPECT_EQ (knob->getValue(), 0.25) << "the drag after the reset changes nothing";
    // onValueChange fires once, for the reset alone.
    EXPECT_EQ (changes, 1);
    // The release clears the reset flag, so the next press is handled normally.
    EXPECT_FALSE (knob->altResetDown);

    // Alt+Shift is an ordinary (fine) press.
    press (100.0f, Mods (Mods::altModifier | Mods::shiftModifier));
    drag (0.0f, Mods (Mods::altModifier | Mods::shiftModifier));
    EXPECT_NEAR (knob->getValue(), 0.25 + 25.0 / 350.0, 1.0e-6);
    release (0.0f, {});
}

TEST_F (Knob, ArrowsHomeAndEndStepTheValue)
{
    using juce::KeyPress;
    knob->setValue (0.5, juce::dontSendNotification);
    struct Case
    {
        KeyPress key;
        double after;
    };
    // Plain arrows step 0.01 and Shift or Ctrl arrows 0.001, with Up and Right raising and Down
    // and Left lowering; End and Home jump to the ends, and further steps stay clamped there.
    const Case cases[] = {
        { KeyPress (KeyPress::upKey), 0.51 },
        { KeyPress (KeyPress::rightKey), 0.52 },
        { KeyPress (KeyPress::downKey, Mods::shiftModifier, 0), 0.519 },
        { KeyPress (KeyPress::leftKey, Mods::ctrlModifier, 0), 0.518 },
        { KeyPress (KeyPress::endKey), 1.0 },
        { KeyPress (KeyPress::upKey), 1.0 },
        { KeyPress (KeyPress::homeKey), 0.0 },
        { KeyPress (KeyPress::downKey), 0.0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE (knob->keyPressed (c.key)) << c.key.getTextDescription();
        EXPECT_NEAR (knob->getValue(), c.after, 1.0e-9) << c.key.getTextDescription();
    }
    // Unhandled keys return false, leaving them for other components.
    EXPECT_FALSE (knob->keyPressed (KeyPress ('a')));
    EXPECT_FALSE (knob->keyPressed (KeyPress (KeyPress::pageUpKey)));

    knob->setRange (0.0, 10.0, 2.0);
    knob->setValue (4.0);
    EXPECT_TRUE (knob->keyPressed (KeyPress (KeyPress::upKey)));
    // Once the range has an interval of 2, a plain arrow steps by the interval instead of 0.01.
    EXPECT_EQ (knob->getValue(), 6.0) << "the interval is the step";

    knob->setEnabled (false);
    // A disabled knob handles no keys.
    EXPECT_FALSE (knob->keyPressed (KeyPress (KeyPress::upKey)));
}

TEST (HostChord, NeverMatchesOffMacOs)
{
    // Ctrl and Cmd are one key off macOS: a Ctrl-click must reach the widgets.
    auto f = colourCodedFrames (2);
    zor::ZorImageButton button ("b", f);
    button.setBounds (0, 0, 20, 20);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    // Ctrl, Cmd and the left button together; off macOS Ctrl and Cmd are one modifier flag.
    const Mods chord (Mods::ctrlModifier | Mods::commandModifier | Mods::leftButtonModifier);
    button.mouseDown (mouseAt (button, { 5, 5 }, chord));
    // The button's own flag stays clear on every platform; isHostChord itself is checked only off
    // macOS.
    EXPECT_FALSE (button.hostChordDown);
   #if ! JUCE_MAC
    EXPECT_FALSE (KeldaneDigital::UILoading::isHostChord (chord));
   #endif
}

TEST (ImageButton, FrameTableAndBlink)
{
    struct Case
    {
        int frames;
        bool toggled, blinking, down;
        int expected;
    };
    // With 4 frames: 0 normal, 1 blink, 2 down, 3 toggled or blink while down; with 3 frames,
    // down, blink and toggled all use 2; with 2 frames, down and blink use 1; a single frame
    // serves every state.
    const Case cases[] = {
        { 4, false, false, false, 0 }, { 4, false, false, true, 2 }, { 4, true, false, false, 3 }, { 4, false, true, false, 1 },
        { 4, false, true, true, 3 },   { 3, false, false, false, 0 }, { 3, false, false, true, 2 }, { 3, false, true, false, 2 },
        { 3, true, false, false, 2 },  { 2, false, false, true, 1 },  { 2, false, true, false, 1 }, { 2, false, false, false, 0 },
        { 1, true, true, true, 0 },
    };
    for (const auto& c : cases)
    {
        auto f = colourCodedFrames (c.frames);
        zor::ZorImageButton b ("b", f);
        b.setToggleState (c.toggled, juce::dontSendNotification);
        b.blinkOn = c.blinking;
        EXPECT_EQ (b.frameIndex (c.down), c.expected) << c.frames << " frames, toggled " << c.toggled << " blink " << c.blinking << " down " << c.down;
    }

    auto f = colourCodedFrames (4);
    zor::ZorImageButton b ("b", f);
    b.setBounds (0, 0, 16, 16);
    // startBlink lights the button at once, shown as frame 1.
    b.startBlink (3, 1000);
    EXPECT_EQ (drawnFrame (b), 1);
    // timerCallback is called directly, so the blink advances without a running timer or message
    // loop.
    b.timerCallback();
    EXPECT_EQ (drawnFrame (b), 0);
    b.timerCallback();
    EXPECT_EQ (drawnFrame (b), 1);
    b.timerCallback();
    EXPECT_FALSE (b.blinkOn);
    // After the third callback the blink has stopped unlit and the timer is stopped.
    EXPECT_FALSE (b.isTimerRunning()) << "ends unlit after three toggles";

    // Return and Space click an enabled button; a disabled one ignores them.
    int clicks = 0;
    b.onClick = [&] { ++clicks; };
    // keyPressed returns true for Space and for Shift+Return, but the clicks arrive later through
    // the message queue, hence the pump below.
    EXPECT_TRUE (b.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (b.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, Mods::shiftModifier, 0)));
    EXPECT_FALSE (b.keyPressed (juce::KeyPress ('x')));
    // Pumps messages until both clicks have landed or the 1000 limit runs out.
    pumpMessages (1000, [&] { return clicks == 2; });
    EXPECT_EQ (clicks, 2);
    b.setEnabled (false);
    // A disabled button does not handle Space.
    EXPECT_FALSE (b.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));

    b.setClickingTogglesState (true);
    // setClickingTogglesState(true) turns the accessibility role from button into toggleButton.
    EXPECT_EQ (b.createAccessibilityHandler()->getRole(), juce::AccessibilityRole::toggleButton);
    zor::ZorImageButton plain ("p", f);
    EXPECT_EQ (plain.createAccessibilityHandler()->getRole(), juce::AccessibilityRole::button);
}

TEST (Needle, SlidesFrameASpriteBetweenTheTwoStops)
{
    juce::Image a (juce::Image::ARGB, 600, 50, true), b (juce::Image::ARGB, 600, 50, true);
    // Image a is transparent except an opaque black block at columns 100..119, rows 10..39.
    a.clear ({ 100, 10, 20, 30 }, juce::Colours::black);
    // Image b has only a red block whose first column, 500, becomes the right stop.
    b.clear ({ 500, 0, 20, 5 }, juce::Colours::red);

    // The span covers the opaque columns but the image's full height, not only rows 10..39.
    EXPECT_EQ (zor::ZorNeedle::opaqueColumns (a), juce::Rectangle<int> (100, 0, 20, 50));
    // A fully transparent image gives its whole bounds.
    EXPECT_EQ (zor::ZorNeedle::opaqueColumns (juce::Image (juce::Image::ARGB, 7, 3, true)), juce::Rectangle<int> (0, 0, 7, 3));

    zor::ZorNeedle needle ("Needle VU", a, b);
    EXPECT_EQ (needle.sprite.getWidth(), 20);
    // leftX and rightX come from the opaque columns of a and b, and the sprite is a's 20-column
    // strip.
    EXPECT_EQ (needle.leftX, 100.0f);
    EXPECT_EQ (needle.rightX, 500.0f);

    needle.setBounds (0, 0, 600, 50);
    needle.ratio = 0.5f;
    // 300 = leftX + ratio × (rightX - leftX) = 100 + 0.5 × 400 at the image's own 600-point width.
    EXPECT_EQ (needle.spriteX(), 300.0f);
    const auto drawn = needle.createComponentSnapshot (needle.getLocalBounds());
    EXPECT_EQ (drawn.getPixelAt (299, 20).getAlpha(), 0);
    // The sprite fills exactly columns 300..319 of the snapshot.
    EXPECT_EQ (drawn.getPixelAt (300, 20).getAlpha(), 255);
    EXPECT_EQ (drawn.getPixelAt (319, 20).getAlpha(), 255);
    EXPECT_EQ (drawn.getPixelAt (320, 20).getAlpha(), 0);

    needle.ratio = 7.0f;
    // A ratio of 7 is clamped, so the sprite sits at the right stop.
    EXPECT_EQ (needle.spriteX(), 500.0f) << "clamped to the right stop";
    needle.setBounds (0, 0, 300, 25);
    // Halving the width to 300 halves the stop position: 500 × 300 / 600 = 250.
    EXPECT_EQ (needle.spriteX(), 250.0f) << "scaled with the component";
}

TEST (Factories, BuildWhatTheArtAllows)
{
    MemoryImageLoader art;
    // Staged art: three button frames, one knob frame, two needle frames, the two glass images and
    // one mode frame.
    for (int i = 0; i < 3; ++i)
        art.images["btn_" + juce::String (i) + ".png"] = solid (8, 8, juce::Colours::white);
    art.images["knob_0.png"] = solid (8, 8, juce::Colours::white);
    art.images["needle_0.png"] = solid (8, 8, juce::Colours::white);
    art.images["needle_1.png"] = solid (8, 8, juce::Colours::white);
    art.images["glass_vu.png"] = solid (8, 8, juce::Colours::white);
    art.images["glass.png"] = solid (8, 8, juce::Colours::white);
    art.images["mode_0.png"] = solid (8, 8, juce::Colours::white);

    auto meta = [] (const char* name, const char* prefix, int frames)
    {
        ComponentMetadata m;
        m.name = name;
        m.fileNamePrefix = prefix;
        m.fileNameSuffix = ".png";
        m.numberOfFrames = frames;
        return m;
    };
    zor::KeldaneKnobFactory knobs (art);
    zor::ZorVuFactory vu (art);
    zor::ZorButtonsFactory buttons (art);

    using KeldaneDigital::UILoading::PlaceholderComponent;
    // The pointer argument only carries the type to test for; the created component is destroyed
    // when the lambda returns.
    auto is = [] (auto* expectedType, std::unique_ptr<juce::Component> c) { return dynamic_cast<decltype (expectedType)> (c.get()) != nullptr; };

    // One knob frame out of 64 is enough for a knob; with no frame at all the factory returns a
    // placeholder.
    EXPECT_TRUE (is ((zor::KeldaneKnob*) nullptr, knobs.createComponent (meta ("k", "knob_", 64)))) << "any frame makes a knob";
    EXPECT_TRUE (is ((PlaceholderComponent*) nullptr, knobs.createComponent (meta ("k", "none_", 64))));

    EXPECT_TRUE (is ((zor::ZorNeedle*) nullptr, vu.createComponent (meta ("n", "needle_", 2))));
    // Each glass lookup finds a single image: the prefix glass_vu_ finds glass_vu.png, and the
    // prefix glass finds glass.png.
    EXPECT_TRUE (is ((zor::ZorImage*) nullptr, vu.createComponent (meta ("g", "glass_vu_", 1)))) << "glass_vu.png";
    EXPECT_TRUE (is ((zor::ZorImage*) nullptr, vu.createComponent (meta ("g", "glass", 1)))) << "glass.png";
    // Only knob_0.png exists for a two-frame request, and needle_ with three frames lacks
    // needle_2.png, so both become placeholders.
    EXPECT_TRUE (is ((PlaceholderComponent*) nullptr, vu.createComponent (meta ("g", "knob_", 2)))) << "one of two frames";
    EXPECT_TRUE (is ((PlaceholderComponent*) nullptr, vu.createComponent (meta ("g", "needle_", 3))));

    EXPECT_TRUE (is ((zor::ZorImageButton*) nullptr, buttons.createComponent (meta ("b", "btn_", 3))));
    // The button factory needs every frame, and btn_3.png is missing for four frames.
    EXPECT_TRUE (is ((PlaceholderComponent*) nullptr, buttons.createComponent (meta ("b", "btn_", 4)))) << "3 images for 4 frames";
    // The name Buttons Buttons makes the button factory return a RadioButtonGroup even though only
    // mode_0.png of its three frames exists.
    EXPECT_TRUE (is ((KeldaneDigital::UILoading::RadioButtonGroup*) nullptr, buttons.createComponent (meta ("Buttons Buttons", "mode_", 3))));
}

// The product's factories take their frame counts from the layout document in the pack;
// the loader refuses the hostile ones before a factory loops over them.
TEST (Factories, HostileFrameCountsThroughTheLoaderBecomePlaceholders)
{
    MemoryImageLoader art;
    for (int i = 0; i < 4; ++i)
        art.images["f_" + juce::String (i) + ".png"] = solid (8, 8, juce::Colours::white);

    juce::Component panel;
    KeldaneDigital::UILoading::UILoader loader (panel, art);
    loader.registry.registerFactory<zor::KeldaneKnobFactory> ("KNOBS", "raster");
    loader.registry.registerFactory<zor::ZorVuFactory> ("VU", "raster");
    loader.registry.registerFactory<zor::ZorButtonsFactory> ("BUTTONS", "raster");

    // Each tag is tried with every hostile frame count: 2000000000, just over the 4096 limit, the
    // lowest int and zero.
    for (const juce::String tag : { "KNOBS", "VU", "BUTTONS" })
        for (const juce::String name : { "e", "Buttons Buttons" })
            for (const juce::String frames : { "2000000000", "4097", "-2147483648", "0" })
            {
                // The name Buttons Buttons is tried only with BUTTONS, the one tag whose factory
                // treats that name specially above.
                if (name != "e" && tag != "BUTTONS")
                    continue;
                SCOPED_TRACE ((tag + " " + name + " " + frames).toStdString());
                zr_test_support::LogCapture log;
                // Each pass rewrites layout.xml as a one-component layout inside a 100 × 100 UI
                // and reloads it on the same loader.
                art.texts["layout.xml"] = "<UI width=\"100\" height=\"100\"><" + tag + " name=\"" + name
                                        + "\" imageType=\"raster\" fileNamePrefix=\"f_\" fileNameSuffix=\".png\" numberOfFrames=\""
                                        + frames + "\" x=\"0\" y=\"0\" width=\"10\" height=\"10\"/></UI>";
                loader.loadUI ("layout.xml");

                const auto it = loader.componentsByName.find (name);
                // The component must still be registered under its name, as a placeholder.
                ASSERT_NE (it, loader.componentsByName.end());
                EXPECT_NE (dynamic_cast<KeldaneDigital::UILoading::PlaceholderComponent*> (it->second), nullptr);
                // getLargeIntValue compares in 64 bits; only the two counts above 4096 log, while
                // the negative and zero counts become placeholders with no log line.
                const bool overLimit = frames.getLargeIntValue() > 4096;
                // The exact log text is compared, so any change to the loader's wording fails this
                // test.
                EXPECT_EQ (log.lines.joinIntoString ("\n"),
                           overLimit ? "Out-of-range component detected: " + name + " (numberOfFrames " + frames
                                           + " is above 4096) - using a placeholder"
                                     : juce::String());
            }
}
