// The scaled canvas editor: size rules, the constrainer, the dialog layer's zoom, parameter
// mapping, test ids and the area resampler.

#include "ui/kit/CanvasEditor.h"
#include "ui/kit/LookAndFeel.h"
#include "ui/kit/TestId.h"
#include "tests/support/ParameterHost.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

using namespace keldane;

namespace
{
// Sizing over the product's default layout for a given display-limited maximum width; the second
// argument is 1 here, and the test below shows that with 0 the host limits carry an aspect of 0.0.
CanvasSizing productSizing (int maxWidth)
{
    return { CanvasLayout {}, 1, 0, 0, maxWidth };
}

// Two host parameters, "drive" and "mix", each a float over 0 to 1 starting at 0.5, so the editor
// has real parameters to map controls to.
juce::AudioProcessorValueTreeState::ParameterLayout twoParameters()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "drive", 1 }, "Drive", 0.0f, 1.0f, 0.5f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "mix", 1 }, "Mix", 0.0f, 1.0f, 0.5f));
    return layout;
}

struct Host : test::ParameterHost
{
    Host() : ParameterHost (twoParameters()) {}
};

// Size memory that always opens at the default width and records every width it is told about, so
// a test can check which size was remembered last.
struct FixedMemory : CanvasSizeMemory
{
    int startWidth (int defaultWidth, int, int, double) override { return defaultWidth; }
    void noteResize (int width) override { noted.push_back (width); }
    std::vector<int> noted;
};

// Opens the canvas in its constructor, so each test gets an editor that is already sized and laid
// out.
struct TestEditor : CanvasEditor<zor::ZorMenuLookAndFeel>
{
    TestEditor (Host& host, ControlAttachments& a, CanvasSizeMemory* memory)
        : CanvasEditor (host, a, CanvasLayout {}, memory)
    {
        openCanvas();
    }
};
} // namespace

// The layout's sizes are multiples of a 2430 by 950 surface: 972 by 380 is 0.4 of it, 729 by 285
// is 0.3, 1215 by 475 is 0.5 and 4860 by 1900 is 2.0.
TEST (CanvasLayout, ProductSizes)
{
    const CanvasLayout layout;
    EXPECT_EQ (layout.defaultWidth(), 972);
    EXPECT_EQ (layout.minWidth(), 729);
    EXPECT_EQ (layout.maxWidthByScale(), 4860);
    EXPECT_EQ (layout.heightFor (972), 380);
    EXPECT_EQ (layout.heightFor (729), 285);
    EXPECT_EQ (layout.heightFor (4860), 1900);
    EXPECT_EQ (layout.heightFor (1215), 475);
}

TEST (CanvasSizing, ConstrainerFollowsTheAspectWithinLimits)
{
    struct Case { juce::Rectangle<int> asked; bool bottomOnly; int maxWidth; juce::Rectangle<int> expected; };
    // Each expected rectangle keeps the 2430:950 aspect and the asked position: 475 high gives 475
    // * 2430 / 950 = 1215 wide; a 2560 cap gives 2560 * 950 / 2430 ≈ 1000.8, rounded to 1001; 1000
    // wide gives about 390.9, rounded to 391.
    const Case cases[] = {
        { { 10, 20, 972, 475 }, true, 4860, { 10, 20, 1215, 475 } },   // height drives the width
        { { 0, 0, 500, 300 }, false, 4860, { 0, 0, 729, 285 } },       // below the minimum
        { { 0, 0, 5000, 300 }, false, 2560, { 0, 0, 2560, 1001 } },    // display-limited maximum
        { { 0, 0, 1000, 1 }, false, 4860, { 0, 0, 1000, 391 } },       // width drives the height
    };
    for (const auto& c : cases)
        EXPECT_EQ (productSizing (c.maxWidth).constrain (c.asked, false, false, c.bottomOnly, false, false), c.expected)
            << c.asked.toString();

    // While the start size is applied, a height-only change keeps the asked width.
    EXPECT_EQ (productSizing (4860).constrain ({ 0, 0, 972, 475 }, false, false, true, false, true).getWidth(), 972);
}

TEST (CanvasSizing, DisplayLimitsAndHostLimits)
{
    const CanvasLayout layout;
    // The display's width bounds the maximum, but a 900-wide display still allows the 972 default,
    // an 8000-wide one is capped at the 4860 scale limit, and an empty area falls back to that
    // limit.
    EXPECT_EQ (CanvasSizing::maxWidthForDisplay (layout, { 0, 0, 2560, 1415 }), 2560);
    EXPECT_EQ (CanvasSizing::maxWidthForDisplay (layout, { 0, 0, 900, 600 }), 972);
    EXPECT_EQ (CanvasSizing::maxWidthForDisplay (layout, { 0, 0, 8000, 4000 }), 4860);
    EXPECT_EQ (CanvasSizing::maxWidthForDisplay (layout, {}), 4860);

    const auto limits = productSizing (2560).hostLimits();
    EXPECT_EQ (limits.minWidth, 729);
    EXPECT_EQ (limits.minHeight, 285);
    EXPECT_EQ (limits.maxWidth, 2560);
    EXPECT_EQ (limits.maxHeight, 1001);
    EXPECT_DOUBLE_EQ (limits.aspect, 2430.0 / 950.0);

    // With these arguments the limits carry no aspect, the minimum width is the layout's 729 plus
    // 100, and the minimum height is 500.
    CanvasSizing banded { layout, 0, 100, 500, 4860 };
    const auto b = banded.hostLimits();
    EXPECT_EQ (b.minWidth, 829);
    EXPECT_EQ (b.minHeight, 500);
    EXPECT_EQ (b.aspect, 0.0);

    const juce::Rectangle<int> small (0, 0, 1000, 500);
    // With no remembered size, a 1000-wide area opens at 900, and no area at all opens at the 972
    // default.
    EXPECT_EQ (productSizing (4860).startWidthWithoutMemory (&small), 900);
    EXPECT_EQ (productSizing (4860).startWidthWithoutMemory (nullptr), 972);
}

TEST (DialogLayer, ZoomShrinksToFitTheFrontCard)
{
    DialogLayer layer;
    // At zoom 1 the layer scales by 1.12, and its own width is the area divided by that scale:
    // ceil(972 / 1.12) = 868.
    layer.layout (1.0f, 972, 380);
    EXPECT_FLOAT_EQ (layer.getScale(), 1.12f);
    EXPECT_EQ (layer.getWidth(), (int) std::ceil (972 / 1.12f));

    juce::Component overlay, card;
    card.setSize (700, 400);
    overlay.addAndMakeVisible (card);
    layer.addAndMakeVisible (overlay);
    // A 400-high card in a 285-high area at zoom 0.75 would not fit at 0.75 * 1.12 = 0.84, so the
    // scale drops to 253/400 and the layer starts watching that card.
    layer.layout (0.75f, 729, 285);
    EXPECT_EQ (layer.watchedCard(), &card);
    EXPECT_NEAR (layer.getScale(), 253.0f / 400.0f, 1e-6);

    // Once the card is small, the layer is back at 0.75 * 1.12 = 0.84; removing the overlay stops
    // the watching.
    card.setSize (10, 10);   // a watched card that resizes lays the layer out again
    EXPECT_FLOAT_EQ (layer.getScale(), 0.84f);
    layer.removeChildComponent (&overlay);
    EXPECT_EQ (layer.watchedCard(), nullptr);

    layer.layout (0.2f, 0, 0);   // no area: the transform stays as it was
    EXPECT_FLOAT_EQ (layer.getScale(), 0.84f);
    // 0.01 * 1.12 would be 0.0112, but the scale does not go below 0.1.
    layer.layout (0.01f, 100, 100);
    EXPECT_FLOAT_EQ (layer.getScale(), 0.1f);
}

TEST (CanvasEditor, OpensAtTheDefaultSizeAndScalesTheSurface)
{
    Host host;
    ControlAttachments attachments (host.parameters);
    FixedMemory memory;
    TestEditor editor (host, attachments, &memory);

    // The editor opens at 972 by 380, which puts the 2430-wide surface at 972 / 2430 = 0.4; the
    // surface's look-and-feel draws at 2.0 and the editor's at 1.0, and the dialog layer sits
    // above the surface as child 1.
    EXPECT_EQ (editor.getWidth(), 972);
    EXPECT_EQ (editor.getHeight(), 380);
    EXPECT_FLOAT_EQ (editor.getCanvasScale(), 0.4f);
    EXPECT_EQ (editor.getSurface().getTransform().mat00, 0.4f);
    EXPECT_EQ (editor.getSurface().getWidth(), 2430);
    EXPECT_FLOAT_EQ (editor.getDialogLayer().getZoom(), 1.0f);
    EXPECT_FLOAT_EQ (editor.getDialogLayer().getScale(), 1.12f);
    EXPECT_FLOAT_EQ (editor.getSurfaceLookAndFeel().uiScale, 2.0f);
    EXPECT_FLOAT_EQ (editor.getEditorLookAndFeel().uiScale, 1.0f);
    ASSERT_FALSE (memory.noted.empty());
    EXPECT_EQ (memory.noted.back(), 972);
    EXPECT_EQ (editor.menuContainer(), &editor.getSurface());
    EXPECT_EQ (editor.dialogContainer(), &editor.getDialogLayer());
    EXPECT_EQ (editor.getIndexOfChildComponent (&editor.getDialogLayer()), 1);

    // A host resize goes through the constrainer and is remembered.
    editor.getCanvasConstrainer().setBoundsForComponent (&editor, { 0, 0, 1215, 100 }, false, false, false, true);
    // Only the right edge is stretched, so the width 1215 drives the height to 475 and the scale
    // to 0.5, and the memory notes 1215.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 1215, 475));
    EXPECT_FLOAT_EQ (editor.getCanvasScale(), 0.5f);
    EXPECT_EQ (memory.noted.back(), 1215);

    editor.setSize (10, 10);   // a window too small for anything: scale floors at 0.01
    EXPECT_FLOAT_EQ (editor.getCanvasScale(), 0.01f);
}

TEST (CanvasEditor, MapsControlsToHostParameters)
{
    Host host;
    ControlAttachments attachments (host.parameters);
    TestEditor editor (host, attachments, nullptr);
    // Without size memory the editor still opens at a size that matches the layout's aspect.
    EXPECT_EQ (editor.getHeight(), editor.getLayout().heightFor (editor.getWidth()));

    juce::Component knob, knobChild, unmapped;
    knob.addChildComponent (knobChild);
    // A mapped control takes the parameter's name as its title and its id as its test id, and any
    // child of it resolves to the same parameter index; an unknown id maps to nothing, giving
    // index -1 and an empty test id.
    attachments.mapComponent (knob, "mix");
    attachments.mapComponent (unmapped, "nope");
    EXPECT_EQ (editor.getControlParameterIndex (knobChild), host.parameters.getParameter ("mix")->getParameterIndex());
    EXPECT_EQ (editor.getControlParameterIndex (unmapped), -1);
    EXPECT_EQ (knob.getTitle(), "Mix");
    EXPECT_EQ (e2e::testId (knob), "mix");
    EXPECT_EQ (e2e::testId (unmapped), "");
}

TEST (TestIds, SetTestIdAndSlug)
{
    juce::Component named, fresh;
    // A component that already has a component ID keeps it and carries the test id separately; one
    // without an ID takes the test id as its ID.
    named.setComponentID ("kept");
    e2e::setTestId (named, "knob.drive");
    e2e::setTestId (fresh, "knob.mix");
    EXPECT_EQ (named.getComponentID(), "kept");
    EXPECT_EQ (e2e::testId (named), "knob.drive");
    EXPECT_EQ (fresh.getComponentID(), "knob.mix");

    // Slugs lower-case the label, turn each run of spaces or punctuation into one hyphen and trim
    // hyphens at either end, so "..." gives an empty slug.
    const std::pair<const char*, const char*> cases[] = {
        { "Show Values", "show-values" },
        { "Low Latency / CPU Mode", "low-latency-cpu-mode" },
        { "Audio Settings...", "audio-settings" },
        { "...", "" },
        { "  Lead  ", "lead" },
        { "A1/b2", "a1-b2" },
    };
    for (auto [label, expected] : cases)
        EXPECT_EQ (e2e::slug (label), expected) << label;
}

TEST (AreaResample, AveragesOverlappingPixels)
{
    juce::Image source (juce::Image::ARGB, 4, 1, true);
    const juce::uint8 reds[] = { 0, 100, 200, 40 };
    for (int x = 0; x < 4; ++x)
        source.setPixelAt (x, 0, juce::Colour (reds[x], 0, 0));

    // Halving averages pairs of pixels: (0 + 100) / 2 = 50 and (200 + 40) / 2 = 120.
    const auto half = areaResample (source, 2, 1);
    EXPECT_EQ (half.getPixelAt (0, 0).getRed(), 50);
    EXPECT_EQ (half.getPixelAt (1, 0).getRed(), 120);

    const auto three = areaResample (source, 3, 1);
    EXPECT_EQ (three.getPixelAt (0, 0).getRed(), 25);    // 0.75 * 0 + 0.25 * 100
    EXPECT_EQ (three.getPixelAt (1, 0).getRed(), 150);   // 0.5 * 100 + 0.5 * 200
    EXPECT_EQ (three.getPixelAt (2, 0).getRed(), 80);    // 0.25 * 200 + 0.75 * 40

    // A zero target size still gives a 1 by 1 image.
    const auto tiny = areaResample (source, 0, 0);
    EXPECT_EQ (tiny.getWidth(), 1);
    EXPECT_EQ (tiny.getHeight(), 1);
}
