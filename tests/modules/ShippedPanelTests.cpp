// The pack the plug-in ships: every element of its layout loads with real art,
// and the assembled panel renders to a PNG (ShippedPanel.png beside this test)
// that a person can look at. Pixels are checked at a few telling places.
//
// The product's own factories for "KNOBS", "VU" and "BUTTONS" live with the main
// panel; the stand-ins below follow the same rules for what art they accept.

#include "TestSupport.h"

#include "gantrix_packedassets/DefaultSource.h"
#include "gantrix_sortinglayers/SortingLayerManager.h"
#include "kd_ui_loader/BuiltInFactories.h"
#include "kd_ui_loader/ImageComponent.h"
#include "kd_ui_loader/PackedAssetImageLoader.h"
#include "kd_ui_loader/PlaceholderComponent.h"
#include "kd_ui_loader/RadioButtonGroup.h"
#include "kd_ui_loader/UILoader.h"

#include <gtest/gtest.h>

using namespace KeldaneDigital::UILoading;

namespace
{
// Film-strip knob: takes the frames by swapping, which leaves the caller's array empty, then draws
// the frame nearest the value's proportion. With 65 frames, value 0.5 picks frame 32.
struct FilmStripKnob : juce::Slider
{
    explicit FilmStripKnob (const juce::String& name, juce::OwnedArray<juce::Image>& f) : juce::Slider (name)
    {
        frames.swapWith (f);
        setSliderStyle (juce::Slider::RotaryVerticalDrag);
        setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        setRange (0, 1, 0);
        setValue (0.5, juce::dontSendNotification);
    }
    void paint (juce::Graphics& g) override
    {
        const int n = frames.size();
        // Proportion times n − 1 maps 0 to the first frame and 1 to the last. jlimit guards
        // against rounding at the ends.
        const int i = juce::jlimit (0, n - 1, juce::roundToInt (valueToProportionOfLength (getValue()) * (n - 1)));
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (*frames[i], getLocalBounds().toFloat());
    }
    juce::OwnedArray<juce::Image> frames;
};

struct StillImage : juce::Component
{
    // Ignores mouse clicks so that widgets layered beneath still receive them.
    StillImage (const juce::String& name, juce::Image i) : juce::Component (name), image (std::move (i)) { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics& g) override { g.drawImage (image, getLocalBounds().toFloat()); }
    juce::Image image;
};

/** Slides frame A's opaque columns between the stops the two frames show. */
struct Needle : juce::Component
{
    Needle (const juce::String& name, const juce::Image& a, const juce::Image& b) : juce::Component (name), frameA (a)
    {
        // The stops are the first columns with non-zero alpha in each frame. A frame with no such
        // column gives 0.
        leftX = firstOpaqueColumn (a);
        rightX = firstOpaqueColumn (b);
    }
    static int firstOpaqueColumn (const juce::Image& image)
    {
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    return x;
        return 0;
    }
    void paint (juce::Graphics& g) override
    {
        // s scales frame pixels to component pixels. The offset moves ratio of the way from leftX
        // to rightX, so ratio 0 leaves frame A in place and 1 moves its needle to frame B's
        // column.
        const float s = (float) getWidth() / (float) frameA.getWidth();
        const float x = (float) (rightX - leftX) * ratio * s;
        g.drawImage (frameA, { x, 0, s * (float) frameA.getWidth(), s * (float) frameA.getHeight() });
    }
    juce::Image frameA;
    int leftX = 0, rightX = 0;
    float ratio = 0;
};

struct ImageButton : juce::Button
{
    ImageButton (const juce::String& name, juce::OwnedArray<juce::Image>& f) : juce::Button (name) { frames.swapWith (f); }
    void paintButton (juce::Graphics& g, bool, bool down) override
    {
        // Frame 3 while toggled on, 2 while pressed, else 0. With fewer frames, the last frame
        // stands in.
        const int i = getToggleState() ? 3 : (down ? 2 : 0);
        g.drawImage (*frames[juce::jmin (i, frames.size() - 1)], getLocalBounds().toFloat());
    }
    juce::OwnedArray<juce::Image> frames;
};

struct KnobsFactory : ComponentFactory
{
    using ComponentFactory::ComponentFactory;
    using ComponentFactory::createComponent;
    std::unique_ptr<juce::Component> createComponent (const ComponentMetadata& m) override
    {
        // An empty sequence means the art is missing, and the layout gets a placeholder instead.
        auto frames = imageLoader.loadImageSequence (m.fileNamePrefix, m.numberOfFrames, m.fileNameSuffix);
        if (frames.isEmpty())
            return std::make_unique<PlaceholderComponent> (m.name, m);
        return std::make_unique<FilmStripKnob> (m.name, frames);
    }
};

struct VuFactory : ComponentFactory
{
    using ComponentFactory::ComponentFactory;
    using ComponentFactory::createComponent;
    std::unique_ptr<juce::Component> createComponent (const ComponentMetadata& m) override
    {
        // Two frames make a Needle and one frame makes a still image. Any other count, or art that
        // fails to load, falls back to a placeholder.
        if (m.numberOfFrames == 2)
        {
            auto frames = imageLoader.loadImageSequence (m.fileNamePrefix, 2, m.fileNameSuffix);
            if (frames.size() == 2)
                return std::make_unique<Needle> (m.name, *frames[0], *frames[1]);
        }
        else if (m.numberOfFrames == 1)
        {
            // The one-frame name drops the prefix's last underscore and anything after it. For
            // example, prefix "glass_" with suffix ".png" loads "glass.png".
            const auto stem = m.fileNamePrefix.containsChar ('_') ? m.fileNamePrefix.upToLastOccurrenceOf ("_", false, false) : m.fileNamePrefix;
            if (auto image = imageLoader.loadImageByFilename (stem + m.fileNameSuffix); image.isValid())
                return std::make_unique<StillImage> (m.name, image);
        }
        return std::make_unique<PlaceholderComponent> (m.name, m);
    }
};

struct ButtonsFactory : ComponentFactory
{
    explicit ButtonsFactory (const ImageLoader& l) : ComponentFactory (l), group (l) {}
    using ComponentFactory::createComponent;
    std::unique_ptr<juce::Component> createComponent (const ComponentMetadata& m) override
    {
        // The mode group is handed to the radio group factory. Other buttons need exactly
        // numberOfFrames images.
        if (m.name == "Buttons Buttons")
            return group.createComponent (m);
        auto frames = imageLoader.loadImageSequence (m.fileNamePrefix, m.numberOfFrames, m.fileNameSuffix);
        if (! frames.isEmpty() && frames.size() == m.numberOfFrames)
            return std::make_unique<ImageButton> (m.name, frames);
        return std::make_unique<PlaceholderComponent> (m.name, m);
    }
    RadioButtonGroupFactory group;
};

/** The panel as the product assembles it, minus the parameter wiring. */
struct Panel : juce::Component
{
    // images is declared before loader, so it is built before loader takes a reference to it.
    // Background gets layer 0, Glass VU 101, and every other element 100.
    explicit Panel (gx::packedassets::SourcePtr source) : images (std::move (source)), loader (*this, images), layers (*this)
    {
        loader.registry.registerFactory<KnobsFactory> ("KNOBS", "raster");
        loader.registry.registerFactory<VuFactory> ("VU", "raster");
        loader.registry.registerFactory<ButtonsFactory> ("BUTTONS", "raster");
        loader.loadUI ("metadata.xml");
        for (auto& [name, c] : loader.componentsByName)
            layers.setSortingLayer (*c, name == "Background" ? 0 : name == "Glass VU" ? 101 : 100);
    }
    // The layout is reapplied at each resize, so a smaller panel places its elements at the new
    // size.
    void resized() override { loader.applyLayout(); }

    PackedAssetImageLoader images;
    UILoader loader;
    Gantrix::SortingLayerManager layers;
};

juce::File packBesideTests() { return zr_test::testProgramFolder().getChildFile ("assets.pak"); }

juce::File writePng (const juce::Image& image, const juce::String& name)
{
    const auto file = zr_test::testProgramFolder().getChildFile (name);
    // juce::FileOutputStream appends to an existing file, so the old PNG is removed first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}

// Brightness thresholds leave a wide middle band, so a sample near the boundary fails rather than
// passing by chance.
bool isLight (juce::Colour c) { return c.getBrightness() > 0.7f; }
bool isDark (juce::Colour c) { return c.getBrightness() < 0.25f; }
} // namespace

TEST (ShippedPack, EveryLayoutElementLoadsWithItsArt)
{
    ASSERT_TRUE (packBesideTests().existsAsFile()) << "assets.pak is built beside the tests";
    auto source = gx::packedassets::createDefaultSource();
    ASSERT_NE (source, nullptr) << "found beside the program through its own file";
    ASSERT_TRUE (source->isValid()) << "written with the compiled-in key";

    Panel panel (source);
    // Every element of the shipped layout. The size check below makes the list exact.
    const juce::StringArray required { "Background", "Glass VU", "Needle VU", "Drive Knobs", "Mix Knobs", "Output Knobs", "Buttons Buttons",
                                       "Button1 Buttons", "Button2 Buttons", "Button3 Buttons", "Button4 Buttons",
                                       "Button5 Buttons", "Button6 Buttons", "Button7 Buttons" };
    for (const auto& name : required)
    {
        auto it = panel.loader.componentsByName.find (name);
        ASSERT_NE (it, panel.loader.componentsByName.end()) << name;
        EXPECT_EQ (dynamic_cast<PlaceholderComponent*> (it->second), nullptr) << name << " fell back to a placeholder";
    }
    EXPECT_EQ ((int) panel.loader.componentsByName.size(), required.size()) << "no stray elements";

    auto* group = dynamic_cast<RadioButtonGroup*> (panel.loader.componentsByName["Buttons Buttons"]);
    ASSERT_NE (group, nullptr);
    EXPECT_EQ (group->getNumButtons(), 3);
    EXPECT_NE (dynamic_cast<Needle*> (panel.loader.componentsByName["Needle VU"]), nullptr);
    EXPECT_NE (dynamic_cast<juce::Slider*> (panel.loader.componentsByName["Drive Knobs"]), nullptr);
    auto* background = dynamic_cast<ImageComponent*> (panel.loader.componentsByName["Background"]);
    ASSERT_NE (background, nullptr);
    // The background spans the panel's full size, 2430 × 950, from the origin.
    EXPECT_EQ (background->getBounds(), juce::Rectangle<int> (0, 0, 2430, 950));

    // Kept clear: the help display, the preset display, and the menu's place under the settings button.
    const juce::Rectangle<int> tooltipArea (776, 293, 590, 166), presetDisplay (939, 114, 554, 69);
    for (auto& [name, c] : panel.loader.componentsByName)
    {
        if (name == "Background")
            continue;
        EXPECT_FALSE (c->getBounds().intersects (tooltipArea)) << name;
        EXPECT_FALSE (c->getBounds().intersects (presetDisplay)) << name;
    }
    const auto settings = panel.loader.componentsByName["Button7 Buttons"]->getBounds();
    EXPECT_EQ (settings.getRight(), 2361);
    EXPECT_LE (settings.getBottom(), 197);
}

TEST (ShippedPack, RendersAsAPanel)
{
    auto source = gx::packedassets::createDefaultSource();
    ASSERT_TRUE (source != nullptr && source->isValid());

    Panel panel (source);
    auto* group = dynamic_cast<RadioButtonGroup*> (panel.loader.componentsByName["Buttons Buttons"]);
    ASSERT_NE (group, nullptr);
    group->setSelectedButtonIndex (1);   // Rec
    dynamic_cast<juce::Slider*> (panel.loader.componentsByName["Drive Knobs"])->setValue (0.62, juce::dontSendNotification);
    dynamic_cast<juce::Slider*> (panel.loader.componentsByName["Mix Knobs"])->setValue (1.0, juce::dontSendNotification);
    dynamic_cast<juce::Slider*> (panel.loader.componentsByName["Output Knobs"])->setValue (0.5, juce::dontSendNotification);
    dynamic_cast<Needle*> (panel.loader.componentsByName["Needle VU"])->ratio = 0.721f;   // 0 on the printed scale
    dynamic_cast<juce::Button*> (panel.loader.componentsByName["Button3 Buttons"])->setToggleState (true, juce::dontSendNotification);

    const auto full = panel.createComponentSnapshot (panel.getLocalBounds());
    const auto file = writePng (full, "ShippedPanel.png");
    std::cout << "panel rendered to " << file.getFullPathName() << "\n";

    EXPECT_TRUE (isDark (full.getPixelAt (1200, 800))) << "dark panel";
    EXPECT_TRUE (isDark (full.getPixelAt (1200, 30))) << "dark header";
    EXPECT_TRUE (isLight (full.getPixelAt (1071, 420))) << "lit help display under the tooltip text";
    EXPECT_TRUE (isLight (full.getPixelAt (300, 560))) << "lit meter face";
    EXPECT_TRUE (isDark (full.getPixelAt (939 + 277, 114 + 34))) << "dark preset display well for its light text";

    // The needle at 0 dB: dark column at 134 + 40 + 0.721 × 452.
    const int needleX = 134 + 40 + (int) std::lround (0.721 * 452) + 1;
    EXPECT_LT (full.getPixelAt (needleX, 306 + 200).getBrightness(), 0.3f);
    EXPECT_TRUE (isLight (full.getPixelAt (needleX + 12, 306 + 200)));

    // Mode group: the Rec lamp lit (amber), the In/Out lamp dark.
    const auto recLamp = full.getPixelAt (776 + 196 + 98, 530 + 34);
    const auto inOutLamp = full.getPixelAt (776 + 98, 530 + 34);
    EXPECT_GT (recLamp.getBrightness(), 0.6f);
    EXPECT_GT (recLamp.getRed(), recLamp.getBlue() + 80);
    EXPECT_LT (inOutLamp.getBrightness(), 0.35f);

    // Drive arc lit up to its value, dark beyond: at 12 o'clock (value 0.5) lit, at 3 o'clock (0.83) not.
    const juce::Point<int> driveCentre (1450 + 200, 300 + 200);
    // lround(158.0) = 158, so the samples are (1650, 342) at the top and (1808, 500) at the right.
    // The value 0.62 lies between their 0.5 and 0.83.
    const int arcRadius = (int) std::lround (400 * 0.395);
    const auto arcTop = full.getPixelAt (driveCentre.x, driveCentre.y - arcRadius);
    const auto arcRight = full.getPixelAt (driveCentre.x + arcRadius, driveCentre.y);
    EXPECT_GT (arcTop.getRed(), 180) << "amber arc";
    EXPECT_LT (arcRight.getRed(), 90) << "unlit track";

    // The same panel at the default window width, with the resampled art in place.
    panel.setSize (972, 380);
    // Waits until every widget that resamples has its copy, so the snapshot shows resampled art
    // rather than stretched art.
    zr_test::pumpMessages (4000, [&]
    {
        for (auto* c : panel.loader.getComponents())
            if (auto* r = dynamic_cast<KeldaneDigital::ImageResampler::DeferredImageResampler*> (c); r != nullptr && ! r->isResampledReady())
                return false;
        return true;
    });
    const auto small = panel.createComponentSnapshot (panel.getLocalBounds());
    writePng (small, "ShippedPanelSmall.png");
    EXPECT_TRUE (isLight (small.getPixelAt (429, 168))) << "help display";
    EXPECT_TRUE (isDark (small.getPixelAt (480, 320)));
}
