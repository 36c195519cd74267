/*
 * Exercises the image-driven widgets and their factories against small generated art. ArtPack
 * packs solid-colour PNGs into an asset pack and serves them through PackedAssetImageLoader, while
 * oneImage and solidFrames hand frames straight to widget constructors, which take those frames
 * over. Most tests size a widget, render it with createComponentSnapshot, and check a pixel's
 * colour or alpha, so frame choice, fallback boxes and scaled image sets are judged by what is
 * actually drawn. The factory tests go through UILoader's registry or a recording ImageLoader to
 * pin which widget type each XML tag yields and which art names are requested, in order.
 */
#include "TestSupport.h"

#include "gantrix_packedassets/DefaultSource.h"
#include "gantrix_packedassets/PackFormat.h"
#include "kd_ui_loader/BuiltInFactories.h"
#include "kd_ui_loader/ComboBox.h"
#include "kd_ui_loader/HitBoxMaskTester.h"
#include "kd_ui_loader/HooverableSwitchComponent.h"
#include "kd_ui_loader/HostChord.h"
#include "kd_ui_loader/ImageComponent.h"
#include "kd_ui_loader/KnobComponent.h"
#include "kd_ui_loader/PackedAssetImageLoader.h"
#include "kd_ui_loader/PlaceholderComponent.h"
#include "kd_ui_loader/RadioButtonGroup.h"
#include "kd_ui_loader/SwitchComponent.h"
#include "kd_ui_loader/UILoader.h"

#include <gtest/gtest.h>

using namespace KeldaneDigital::UILoading;

namespace
{
// Copies the block's bytes into a vector so encoded PNG data can become a pack entry's payload.
std::vector<uint8_t> bytesOf (const juce::MemoryBlock& b)
{
    const auto* p = static_cast<const uint8_t*> (b.getData());
    return { p, p + b.getSize() };
}

/** An image loader over a pack built from (name, colour) pairs; every image is 8 × 8. */
struct ArtPack
{
    // Encodes each colour as an 8 × 8 PNG stored under its name, packs all entries with key, and
    // builds the loader from the packed bytes; a name not in the list has no image in the pack.
    explicit ArtPack (std::vector<std::pair<juce::String, juce::Colour>> art)
    {
        std::vector<gx::packedassets::InputEntry> entries;
        for (auto& [name, colour] : art)
            entries.push_back ({ name.toStdString(), bytesOf (zr_test::pngOf (8, 8, colour)) });
        file = gx::packedassets::pack (entries, key);
        loader = std::make_unique<PackedAssetImageLoader> (gx::packedassets::createSourceFromSpan (file, key));
    }

    gx::packedassets::AesKey key {};
    std::vector<uint8_t> file;
    std::unique_ptr<PackedAssetImageLoader> loader;
};

// Describes a frame sequence whose names are prefix + index + .png, as the recorded knob names
// show; file, hitbox mask and 2x suffix keep their defaults unless a test sets them.
ComponentMetadata meta (const juce::String& name, const juce::String& prefix, int frames)
{
    ComponentMetadata m;
    m.name = name;
    m.fileNamePrefix = prefix;
    m.fileNameSuffix = ".png";
    m.numberOfFrames = frames;
    m.imageType = "raster";
    return m;
}

juce::Image oneImage (juce::Colour c, int w = 8, int h = 8)
{
    juce::Image i (juce::Image::ARGB, w, h, true);
    i.clear (i.getBounds(), c);
    return i;
}

// Each colour becomes one 8 × 8 frame in the order given, so index 0 is the first colour; widget
// constructors empty this array when they take the frames.
juce::OwnedArray<juce::Image> solidFrames (std::initializer_list<juce::Colour> colours)
{
    juce::OwnedArray<juce::Image> frames;
    for (auto c : colours)
        frames.add (new juce::Image (oneImage (c)));
    return frames;
}

// Renders the component as it currently paints and reads its middle pixel, so a test sees which
// frame or box was really drawn.
juce::Colour centreOf (juce::Component& c)
{
    const auto snap = c.createComponentSnapshot (c.getLocalBounds());
    return snap.getPixelAt (snap.getWidth() / 2, snap.getHeight() / 2);
}
} // namespace

TEST (HitBoxMaskTester, ScaledMaskAndThreshold)
{
    juce::Image mask (juce::Image::ARGB, 100, 50, true);
    ImageComponent widget ("w", oneImage (juce::Colours::red), {}, {}, mask);
    // The widget is twice the mask's size on both axes, so a point is halved before the mask is
    // read: (199, 99) lands on mask pixel (99, 49).
    widget.setSize (200, 100);

    // With threshold 127 a pixel hits only when its alpha is above it: 127 misses and 128 hits,
    // with fully clear and fully opaque as the outer cases.
    for (auto [alpha, hits] : { std::pair<int, bool> { 127, false }, { 128, true }, { 0, false }, { 255, true } })
    {
        mask.setPixelAt (99, 49, juce::Colours::white.withAlpha ((juce::uint8) alpha));
        EXPECT_EQ (HitBoxMaskTester::hitTest (widget, 199, 99, mask, 127), hits) << "alpha " << alpha;
    }
    // x = 200 equals the width, one column past the last one, so the point is outside and misses.
    EXPECT_FALSE (HitBoxMaskTester::hitTest (widget, 200, 50, mask, 127)) << "outside the bounds";
    EXPECT_TRUE (HitBoxMaskTester::hitTest (widget, 3, 3, juce::Image(), 127)) << "no mask: everything inside hits";

    // Once the widget stops intercepting clicks, even a point inside with no mask is reported as a
    // miss.
    widget.setInterceptsMouseClicks (false, false);
    EXPECT_FALSE (HitBoxMaskTester::hitTest (widget, 3, 3, juce::Image(), 127));
}

TEST (KnobComponent, FrameForAValue)
{
    struct Case { int frames; double value; int frame; };
    // The expected frame is value × (frames − 1) truncated: 101 frames at 0.999 gives 99.9 → 99,
    // 64 frames at 0.5 gives 31.5 → 31, and only exactly 1.0 reaches the last frame; a single
    // frame stays at 0.
    const Case cases[] = { { 101, 0.5, 50 }, { 101, 0.999, 99 }, { 101, 1.0, 100 }, { 101, 0.0, 0 },
                           { 2, 0.999, 0 }, { 2, 1.0, 1 }, { 64, 0.5, 31 }, { 1, 0.7, 0 } };
    for (const auto& c : cases)
    {
        juce::OwnedArray<juce::Image> frames;
        for (int i = 0; i < c.frames; ++i)
            frames.add (new juce::Image (oneImage (juce::Colours::red, 1, 1)));
        KnobComponent knob ("k", frames, {}, {}, {});
        EXPECT_TRUE (frames.isEmpty()) << "the knob takes the frames over";
        // An interval of 0 leaves values unsnapped, so 0.999 stays just below the top of the
        // range.
        knob.setRange (0.0, 1.0, 0.0);
        knob.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (knob.getFrameIndex(), c.frame) << c.frames << " frames at " << c.value;
    }
}

TEST (BuiltInFactories, KnobFromAGappedSequenceSpreadsTheValueOverTheFramesThatLoaded)
{
    std::vector<std::pair<juce::String, juce::Colour>> art;
    // Frame 4 is left out of the pack, so nine of the ten declared images can load.
    for (int i = 0; i < 10; ++i)
        if (i != 4)
            art.push_back ({ "gk_" + juce::String (i) + ".png", juce::Colour ((juce::uint8) (i * 20), 0, 0) });
    ArtPack pack (art);

    struct Listener : juce::Slider::Listener
    {
        int changes = 0;
        void sliderValueChanged (juce::Slider*) override { ++changes; }
    };

    KnobComponentFactory factory (*pack.loader);
    auto component = factory.createComponent (meta ("Knob", "gk_", 10));
    auto* knob = dynamic_cast<KnobComponent*> (component.get());
    ASSERT_NE (knob, nullptr);
    // A freshly built knob sits at mid-range on a 0–1 range.
    EXPECT_DOUBLE_EQ (knob->getValue(), 0.5);
    EXPECT_EQ (knob->getMinimum(), 0.0);
    EXPECT_EQ (knob->getMaximum(), 1.0);
    knob->setValue (1.0, juce::dontSendNotification);
    // The frame count is what loaded, not what was declared: 1.0 × (9 − 1) = 8, the last of the
    // nine frames.
    EXPECT_EQ (knob->getFrameIndex(), 8) << "nine frames: 0-3 and 5-9";
}

TEST (BuiltInFactories, PlaceholderFallbacks)
{
    // Only two_0, two_1 and Lamp exist, so the prefix none_ finds nothing, two_ finds two frames,
    // and the element name finds one image.
    ArtPack pack ({ { "two_0.png", juce::Colours::red }, { "two_1.png", juce::Colours::green }, { "Lamp.png", juce::Colours::blue } });
    struct Case { const char* tag; const char* prefix; int frames; const char* expect; };
    // KNOB and SWITCH fall back to a placeholder when no frames are declared or none load; BUTTONS
    // with three declared and two loaded still builds a group; HOOVERABLE and a one-frame LED use
    // the image named after the element, a three-frame LED becomes a placeholder, and IMAGE and
    // DROPDOWN are built although their file is missing.
    const Case cases[] = {
        { "KNOB", "two_", 0, "placeholder" },      { "KNOB", "none_", 3, "placeholder" },   { "KNOB", "two_", 2, "knob" },
        { "SWITCH", "two_", 0, "placeholder" },    { "SWITCH", "two_", 2, "switch" },
        { "BUTTONS", "two_", 0, "placeholder" },   { "BUTTONS", "two_", 3, "group" },
        { "HOOVERABLE", "none_", 0, "hover" },     { "LED", "none_", 1, "hover" },          { "LED", "none_", 3, "placeholder" },
        { "IMAGE", "", 0, "image" },               { "DROPDOWN", "", 0, "combo" },          { "PLACEHOLDER", "two_", 2, "placeholder" },
    };

    juce::Component target;
    // The loader's registry maps each XML tag to a factory; the test asks it directly rather than
    // parsing a whole document.
    UILoader loader (target, *pack.loader);
    for (const auto& c : cases)
    {
        juce::XmlElement e (c.tag);
        e.setAttribute ("name", "Lamp");
        e.setAttribute ("imageType", "raster");
        e.setAttribute ("fileNamePrefix", c.prefix);
        e.setAttribute ("fileNameSuffix", ".png");
        e.setAttribute ("numberOfFrames", c.frames);
        e.setAttribute ("file", "missing.png");
        auto* factory = loader.registry.getFactory (&e, &loader);
        ASSERT_NE (factory, nullptr);
        const auto made = factory->createComponent (&e);
        ASSERT_NE (made, nullptr);
        // Whichever fallback is taken, the component keeps the element's name.
        EXPECT_EQ (made->getName(), "Lamp");

        // The first cast that succeeds decides the label.
        juce::String kind = dynamic_cast<PlaceholderComponent*> (made.get()) ? "placeholder"
                          : dynamic_cast<KnobComponent*> (made.get())        ? "knob"
                          : dynamic_cast<SwitchComponent<SwitchLookAndFeel>*> (made.get()) ? "switch"
                          : dynamic_cast<RadioButtonGroup*> (made.get())     ? "group"
                          : dynamic_cast<HooverableSwitchComponent*> (made.get()) ? "hover"
                          : dynamic_cast<ImageComponent*> (made.get())       ? "image"
                          : dynamic_cast<ComboBox*> (made.get())             ? "combo" : "other";
        EXPECT_EQ (kind, c.expect) << c.tag << " " << c.prefix << " " << c.frames;
    }
}

TEST (RadioButtonGroup, TogglesSelectionAndFallback)
{
    auto frames = solidFrames ({ juce::Colours::red, juce::Colours::green, juce::Colours::blue });
    auto m = meta ("Modes", "", 4);
    // Four buttons are declared but only three frames are given, so the fourth button has no frame
    // of its own.
    RadioButtonGroup group ("Modes", frames, m, {}, {});
    group.setSize (301, 20);

    ASSERT_EQ (group.getNumButtons(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (group.getButton (i)->getName(), "Modes_" + juce::String (i));
        // All buttons share radio group 1, so turning one on turns the others off.
        EXPECT_EQ (group.getButton (i)->getRadioGroupId(), 1);
    }
    EXPECT_EQ (group.getButton (4), nullptr);
    EXPECT_EQ (group.getButton (-1), nullptr);
    EXPECT_EQ (group.getSelectedButtonIndex(), 0);
    EXPECT_TRUE (group.getButton (0)->getToggleState());
    // Widths come from integer division, 301 / 4 = 75, so button 1 starts at 1 × 75.
    EXPECT_EQ (group.getButton (1)->getBounds(), juce::Rectangle<int> (75, 0, 75, 20)) << "301 / 4 = 75, remainder uncovered";

    struct Clicks : juce::Button::Listener
    {
        int n = 0;
        void buttonClicked (juce::Button*) override { ++n; }
    } clicks;
    for (int i = 0; i < 4; ++i)
        group.getButton (i)->addListener (&clicks);

    // Selecting from code sets every toggle state and the picture, here the third frame in blue,
    // without calling any button listener.
    group.setSelectedButtonIndex (2);
    EXPECT_EQ (group.getSelectedButtonIndex(), 2);
    EXPECT_EQ (clicks.n, 0) << "selection from code notifies nobody";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (group.getButton (i)->getToggleState(), i == 2);
    EXPECT_EQ (centreOf (group), juce::Colours::blue);

    // An index past the last button is ignored and the earlier selection stays.
    group.setSelectedButtonIndex (5);
    EXPECT_EQ (group.getSelectedButtonIndex(), 2);

    // triggerClick delivers its click through the message queue, so the test pumps messages until
    // the selection moves instead of checking at once.
    group.getButton (1)->triggerClick();
    zr_test::pumpMessages (500, [&] { return group.getSelectedButtonIndex() == 1; });
    EXPECT_EQ (group.getSelectedButtonIndex(), 1);
    EXPECT_TRUE (group.getButton (1)->getToggleState());
    EXPECT_FALSE (group.getButton (2)->getToggleState());
    EXPECT_EQ (centreOf (group), juce::Colours::green);

    group.setSelectedButtonIndex (3);     // declared but no frame: the fallback box
    const auto snap = group.createComponentSnapshot (group.getLocalBounds());
    // The fallback box has an alpha of about 77 of 255, roughly 30% opacity.
    EXPECT_NEAR (snap.getPixelAt (1, 1).getAlpha(), 77, 2);

    // clicks is destroyed before group at the end of scope, so the buttons must stop referring to
    // it here.
    for (int i = 0; i < 4; ++i)
        group.getButton (i)->removeListener (&clicks);
}

TEST (RadioButtonGroup, ThreeTogglesColumnsOf100)
{
    auto frames = solidFrames ({ juce::Colours::red, juce::Colours::green, juce::Colours::blue });
    RadioButtonGroup group ("G", frames, meta ("G", "", 3), {}, {});
    group.setSize (301, 10);
    // With three buttons 301 / 3 = 100, so button 2 starts at 200 and the leftover column again
    // belongs to no button.
    EXPECT_EQ (group.getButton (2)->getBounds(), juce::Rectangle<int> (200, 0, 100, 10));
}

TEST (SwitchComponent, FramesFollowTheToggleState)
{
    auto frames = solidFrames ({ juce::Colours::red, juce::Colours::green });
    // Frame 0 is drawn while off and frame 1 while on.
    SwitchComponent<SwitchLookAndFeel> sw ("Power", frames, {}, {}, {});
    sw.setSize (20, 20);
    EXPECT_FALSE (sw.getToggleState());
    EXPECT_EQ (centreOf (sw), juce::Colours::red);
    sw.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (centreOf (sw), juce::Colours::green);

    auto single = solidFrames ({ juce::Colours::red });
    SwitchComponent<SwitchLookAndFeel> half ("Half", single, {}, {}, {});
    half.setSize (20, 20);
    half.setToggleState (true, juce::dontSendNotification);
    const auto snap = half.createComponentSnapshot (half.getLocalBounds());
    EXPECT_NEAR (snap.getPixelAt (0, 0).getAlpha(), 77, 2) << "no frame for on: the fallback box";

    // With 2x art the set draws, not the resampler: at scale 1 that is the 1x list.
    sw.setScaledImageSet (std::make_unique<ScaledImageSet> (solidFrames ({ juce::Colours::yellow, juce::Colours::cyan }),
                                                           solidFrames ({ juce::Colours::black, juce::Colours::white })));
    // sw is still on from earlier, so the second 1x frame, cyan, is expected; neither colour from
    // the 2x list should appear.
    EXPECT_EQ (centreOf (sw), juce::Colours::cyan);
}

TEST (HooverableSwitchComponent, DrawsOnlyWhileHovered)
{
    auto frames = solidFrames ({ juce::Colours::red });
    HooverableSwitchComponent led ("Led", frames, {}, {});
    led.setSize (20, 20);
    led.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (centreOf (led).getAlpha(), 0) << "nothing while the pointer is away, whatever the state";

    juce::Image canvas (juce::Image::ARGB, 20, 20, true);
    juce::Graphics g (canvas);
    // The look-and-feel is called directly with the highlighted flag true, so the hovered drawing
    // runs without a real pointer.
    HooverableSwitchComponent::SwitchLookAndFeel lf;
    auto one = solidFrames ({ juce::Colours::red });
    // The look-and-feel reads frames through this pointer, so the array must live until the draw
    // call returns.
    lf.frames = &one;
    lf.drawToggleButton (g, led, true, false);
    EXPECT_EQ (canvas.getPixelAt (10, 10), juce::Colours::red);

    juce::OwnedArray<juce::Image> none;
    none.add (new juce::Image());
    lf.frames = &none;
    // The canvas is still red from the previous draw, so a changed corner pixel shows that the
    // fallback box was painted over it.
    lf.drawToggleButton (g, led, true, false);
    EXPECT_NE (canvas.getPixelAt (0, 0), juce::Colours::red) << "an invalid picture draws the fallback box";
}

TEST (ImageComponent, ScaledSetAtScaleOneDrawsThe1xImage)
{
    ImageComponent image ("i", oneImage (juce::Colours::green), {}, {}, {});
    image.setSize (16, 16);
    EXPECT_EQ (centreOf (image), juce::Colours::green);
    // At scale 1 the set's 1x image is drawn instead of the component's own image, so blue
    // replaces green.
    image.scaledImageSet = std::make_unique<ScaledImageSet> (oneImage (juce::Colours::blue), oneImage (juce::Colours::red));
    EXPECT_EQ (centreOf (image), juce::Colours::blue);

    image.scaledImageSet = std::make_unique<ScaledImageSet> (juce::Image(), oneImage (juce::Colours::red));
    EXPECT_EQ (centreOf (image).getAlpha(), 0) << "a missing 1x entry draws nothing";
}

TEST (PlaceholderComponent, GreyBoxWithTheName)
{
    PlaceholderComponent p ("A very long element name indeed", {});
    p.setSize (40, 20);
    const auto snap = p.createComponentSnapshot (p.getLocalBounds());
    // The placeholder fills its bounds at an alpha of about 51 of 255, roughly 20% opacity, and is
    // not opaque, so what lies behind it shows through.
    EXPECT_NEAR (snap.getPixelAt (0, 0).getAlpha(), 51, 2);
    EXPECT_FALSE (p.isOpaque());
}

TEST (HostChord, NeverMatchesOffMacOS)
{
    // Ctrl together with Command is the chord under test; the variant with Shift added is checked
    // only off macOS.
    const juce::ModifierKeys chord (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::commandModifier);
   #if JUCE_MAC
    EXPECT_TRUE (isHostChord (chord));
   #else
    EXPECT_FALSE (isHostChord (chord));
    EXPECT_FALSE (isHostChord (juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier)));
   #endif
    // Shift alone is rejected on every platform.
    EXPECT_FALSE (isHostChord (juce::ModifierKeys (juce::ModifierKeys::shiftModifier)));
}

TEST (BuiltInFactories, ArtNamesTheFactoriesAskFor)
{
    // Records each name asked for, in order, and answers every load with an 8 × 8 red image.
    struct Recorder : ImageLoader
    {
        mutable juce::StringArray asked;
        juce::Image loadImageByFilename (const juce::String& n) const override { asked.add (n); return oneImage (juce::Colours::red); }
        juce::OwnedArray<juce::Image> loadImageSequence (const juce::String& p, int count, const juce::String& s) const override
        {
            juce::OwnedArray<juce::Image> out;
            for (const auto& n : sequenceNames (p, count, s)) { asked.add (n); out.add (new juce::Image (oneImage (juce::Colours::red))); }
            return out;
        }
        juce::OwnedArray<juce::Image> loadImageSequence (const juce::String& p, const juce::Array<int>& i, const juce::String& s) const override
        {
            juce::OwnedArray<juce::Image> out;
            for (const auto& n : sequenceNames (p, i, s)) { asked.add (n); out.add (new juce::Image (oneImage (juce::Colours::red))); }
            return out;
        }
        // This overload records nothing and returns no frames, so a factory calling it would leave
        // no trace in asked.
        juce::OwnedArray<juce::Image> loadImageSequence (const juce::String&, const juce::Array<juce::String>&, const juce::String&) const override { return {}; }
        juce::String getStringFromAsset (const juce::String&) const override { return {}; }
    } art;

    ComponentMetadata image;
    image.name = "Bg";
    image.file = "bg.png";
    image.hitboxMask = "hit.png";
    // An image asks for its file, then a mask named by putting _mask before the extension, then
    // the explicit hitbox mask.
    ImageComponentFactory (art).createComponent (image);
    EXPECT_EQ (art.asked, juce::StringArray ({ "bg.png", "bg_mask.png", "hit.png" }));

    art.asked.clear();
    image.file = "plain";
    image.hitboxMask = {};
    ImageComponentFactory (art).createComponent (image);
    EXPECT_EQ (art.asked, juce::StringArray ({ "plain", "plain_maskplain" })) << "no dot: the whole name on both sides";

    art.asked.clear();
    auto knob = meta ("K", "knob_", 2);
    knob.fileNameSuffix2x = "@2x.png";
    KnobComponentFactory (art).createComponent (knob);
    // A knob asks for its 1x sequence, then prefix + mask + suffix, then the 1x sequence again
    // together with the sequence built from the 2x suffix.
    EXPECT_EQ (art.asked, juce::StringArray ({ "knob_0.png", "knob_1.png", "knob_mask.png", "knob_0.png", "knob_1.png", "knob_0@2x.png", "knob_1@2x.png" }));

    art.asked.clear();
    HooverableFactory (art).createComponent (meta ("Glow", "ignored_", 1));
    EXPECT_EQ (art.asked, juce::StringArray ({ "Glow.png" })) << "a single hover image is named after the element";
}
